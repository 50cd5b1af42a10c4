#!/usr/bin/env bash
# Makes the Windows package of a cross-built tree: a folder that runs as it is, the zip of it and
# the installer. scripts/windows/build.sh calls it:
#   scripts/windows/deploy.sh BUILD_DIR OUT_DIR NAME
# writes OUT_DIR/NAME/, OUT_DIR/NAME.zip and OUT_DIR/NAME-setup.exe.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir -p "$2"
build="$(cd "$1" && pwd)"; out="$(cd "$2" && pwd)"; name="$3"
prefix="$(bash "$here/scripts/windows/toolchain.sh" --prefix)"
triple=x86_64-w64-mingw32
folder="$out/$name"
version="$(sed -n 's/^RD_WINDOWS_PACKAGE_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")"

rm -rf "$folder"
mkdir -p "$folder"
cmake --install "$build" --prefix "$folder" >/dev/null

# Qt's plugins, QML modules and catalogues, by list.
while read -r kind item; do
  case "$kind" in
    plugin) mkdir -p "$folder/plugins/${item%/*}"; cp "$prefix/plugins/$item" "$folder/plugins/$item" ;;
    qml) mkdir -p "$folder/qml/$item"; cp -r "$prefix/qml/$item/." "$folder/qml/$item/" ;;
    drop) rm -rf "${folder:?}/qml/$item" ;;
    qm) mkdir -p "$folder/translations"; cp "$prefix/translations/${item}_zh_CN.qm" "$folder/translations/" ;;
    *) echo "packaging/windows/runtime.txt: unknown kind '$kind'" >&2; exit 1 ;;
  esac
done < <(grep -vE '^(#|[[:space:]]*$)' "$here/packaging/windows/runtime.txt")
printf '[Paths]\nPrefix=.\nPlugins=plugins\nQml2Imports=qml\nTranslations=translations\n' > "$folder/qt.conf"

# Every DLL an executable or plugin imports, and what those import in turn, from the toolchain
# or the compiler's runtime; a DLL found in neither is Windows' own.
search=("$prefix/bin" "$prefix/lib" "$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")"
        "/usr/$triple/lib" "/usr/$triple/bin")
declare -A seen=()
queue=()
while IFS= read -r -d '' f; do queue+=("$f"); seen["$(basename "${f,,}")"]=1; done \
  < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
system_dlls=()
while [ "${#queue[@]}" -gt 0 ]; do
  file="${queue[0]}"; queue=("${queue[@]:1}")
  while read -r dll; do
    key="${dll,,}"
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    found=""
    for dir in "${search[@]}"; do
      candidate="$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null || true)"
      if [ -n "$candidate" ]; then found="$candidate"; break; fi
    done
    if [ -n "$found" ]; then
      cp "$found" "$folder/"
      queue+=("$folder/$(basename "$found")")
    else
      system_dlls+=("$dll")
    fi
  done < <($triple-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
printf '%s\n' "${system_dlls[@]}" | sort -f > "$out/$name.system-dlls.txt"

find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -exec $triple-strip --strip-unneeded {} +

rm -f "$out/$name.zip"
(cd "$out" && zip -qr -9 "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSOURCE="$folder" -DOUTFILE="$out/$name-setup.exe" \
  -DICON="$build/packaging/windows/remote-debugger.ico" "$here/packaging/windows/installer.nsi"
echo "$out/$name.zip ($(du -h "$out/$name.zip" | cut -f1)), $out/$name-setup.exe ($(du -h "$out/$name-setup.exe" | cut -f1))"
