; The console's Windows installer. scripts/windows/deploy.sh runs makensis with
;   -DVERSION=<x.y.z> -DSOURCE=<the deployed folder> -DOUTFILE=<setup.exe> -DICON=<.ico>
; Per-user: no administrator rights, installs under %LOCALAPPDATA%\Programs. The uninstaller
; leaves the user's settings, history, session logs and book unless asked to remove them.
Unicode true
Target amd64-unicode
; The release's installer is named "...-setup.exe"; with the manifest's execution level below,
; Windows does not apply its installer heuristics to it.
!pragma warning disable 9000
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "Remote Debugger"
!define PUBLISHER "Velmora Co., Ltd"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RemoteDebugger"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include MUI2.nsh
!include LogicLib.nsh
!include WinMessages.nsh
!include FileFunc.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\remote-debugger.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one a system in neither language gets.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString ShortcutName ${LANG_SIMPCHINESE} "Velmora远程调试"
LangString ShortcutName ${LANG_ENGLISH} "Remote Debugger"
LangString SecConsole ${LANG_SIMPCHINESE} "远程调试控制台"
LangString SecConsole ${LANG_ENGLISH} "Remote Debugger console"
LangString SecPath ${LANG_SIMPCHINESE} "在命令提示符中使用 rd-exec"
LangString SecPath ${LANG_ENGLISH} "rd-exec from a command prompt"
LangString SecConsoleUn ${LANG_SIMPCHINESE} "程序"
LangString SecConsoleUn ${LANG_ENGLISH} "The program"
LangString SecUserData ${LANG_SIMPCHINESE} "设置、命令历史、会话日志和保存的密码"
LangString SecUserData ${LANG_ENGLISH} "Settings, command history, session logs and the saved password"

Function un.onInit
  ${If} $LANGUAGE != ${LANG_SIMPCHINESE}
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${EndIf}
FunctionEnd

Section "!$(SecConsole)" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut starts the console in its install folder (config\cloudServers.conf is read
  ; from the working folder).
  CreateShortcut "$SMPROGRAMS\$(ShortcutName).lnk" "$INSTDIR\remote-debugger.exe" "" "$INSTDIR\remote-debugger.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\remote-debugger.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "ShortcutName" "$(ShortcutName)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Adds the install folder to the user's PATH, once (the /ADDTOPATH switch ticks it).
Section /o "$(SecPath)" SecPath
  ReadRegStr $0 HKCU "Environment" "Path"
  Push "$0"
  Push "$INSTDIR"
  Call PathHolds
  Pop $1
  ${If} $1 == 0
    ${If} $0 == ""
      WriteRegExpandStr HKCU "Environment" "Path" "$INSTDIR"
    ${Else}
      WriteRegExpandStr HKCU "Environment" "Path" "$0;$INSTDIR"
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "AddedToPath" "1"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}
SectionEnd

Function .onInit
  ; The user's own language where it is Chinese, English otherwise.
  ${If} $LANGUAGE != ${LANG_SIMPCHINESE}
    StrCpy $LANGUAGE ${LANG_ENGLISH}
  ${EndIf}
  ; /ADDTOPATH ticks the PATH option, for a silent install (/S /ADDTOPATH).
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ADDTOPATH" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

; PathHolds: (path list, folder) -> 1 when the ';'-separated list names the folder, else 0.
Function PathHolds
  Exch $R1 ; folder
  Exch
  Exch $R0 ; list
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R0 ";$R0;"
  StrCpy $R1 ";$R1;"
  StrLen $R3 $R1
  StrCpy $R4 0
  StrCpy $R2 0
  ${Do}
    StrCpy $R5 $R0 $R3 $R4
    ${If} $R5 == ""
      ${Break}
    ${EndIf}
    ${If} $R5 == $R1
      StrCpy $R2 1
      ${Break}
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
  Pop $R5
  Pop $R4
  Pop $R3
  Exch $R2
  Exch 2
  Pop $R1
  Pop $R0
FunctionEnd

Section "!un.$(SecConsoleUn)" UnSecMain
  SectionIn RO
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "ShortcutName"
  ${If} $0 != ""
    Delete "$SMPROGRAMS\$0.lnk"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == "1"
    ReadRegStr $1 HKCU "Environment" "Path"
    Push $1
    Push "$INSTDIR"
    Call un.PathWithout
    Pop $2
    WriteRegExpandStr HKCU "Environment" "Path" "$2"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Only what the installer put there: a file the user left in the folder stays.
  RMDir /r "$INSTDIR\plugins"
  RMDir /r "$INSTDIR\qml"
  RMDir /r "$INSTDIR\translations"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\qt.conf"
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.$(SecUserData)" UnSecUserData
  DeleteRegKey HKCU "Software\${PUBLISHER}\${PRODUCT}"
  DeleteRegKey /ifempty HKCU "Software\${PUBLISHER}"
  Delete "$APPDATA\${PUBLISHER}\${PRODUCT}.ini"
  Delete "$APPDATA\${PUBLISHER}\${PRODUCT}.history"
  RMDir /r "$APPDATA\${PUBLISHER}\${PRODUCT}"
  RMDir /r "$LOCALAPPDATA\${PUBLISHER}\${PRODUCT}"
  RMDir "$APPDATA\${PUBLISHER}"
  RMDir "$LOCALAPPDATA\${PUBLISHER}"
  System::Call 'advapi32::CredDeleteW(w "${PUBLISHER}/${PRODUCT}/password", i 1, i 0) i .r0'
SectionEnd

; PathWithout: (path list, folder) -> the list without the folder's entries.
Function un.PathWithout
  Exch $R1 ; folder
  Exch
  Exch $R0 ; list
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R2 "" ; result
  ${Do}
    ${If} $R0 == ""
      ${Break}
    ${EndIf}
    ; the next entry up to ';'
    StrCpy $R3 0
    ${Do}
      StrCpy $R4 $R0 1 $R3
      ${If} $R4 == ""
      ${OrIf} $R4 == ";"
        ${Break}
      ${EndIf}
      IntOp $R3 $R3 + 1
    ${Loop}
    StrCpy $R4 $R0 $R3
    IntOp $R3 $R3 + 1
    StrCpy $R0 $R0 "" $R3
    ${If} $R4 != $R1
    ${AndIf} $R4 != ""
      ${If} $R2 == ""
        StrCpy $R2 $R4
      ${Else}
        StrCpy $R2 "$R2;$R4"
      ${EndIf}
    ${EndIf}
  ${Loop}
  Pop $R4
  Pop $R3
  Exch $R2
  Exch 2
  Pop $R1
  Pop $R0
FunctionEnd
