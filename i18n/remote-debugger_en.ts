<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>BasicTextInput</name>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>CListModelCmdResult</name>
    <message>
        <source>保存记录失败：%1</source>
        <translation>Could not save the transcript: %1</translation>
    </message>
    <message>
        <source>没有文件名</source>
        <translation>no file name</translation>
    </message>
    <message>
        <source>未连接设备</source>
        <translation>not connected to a box</translation>
    </message>
    <message>
        <source>已有文件传输正在进行</source>
        <translation>a file transfer is already running</translation>
    </message>
    <message>
        <source>正在等待设备重启</source>
        <translation>waiting for the box to restart</translation>
    </message>
    <message>
        <source>正在重新连接</source>
        <translation>reconnecting</translation>
    </message>
    <message>
        <source>现在不能传输文件</source>
        <translation>No file can be transferred now</translation>
    </message>
    <message>
        <source>正在拉取 %1</source>
        <translation>Pulling %1</translation>
    </message>
    <message>
        <source>正在推送 %1</source>
        <translation>Pushing %1</translation>
    </message>
    <message>
        <source>（准备中）</source>
        <translation> (preparing)</translation>
    </message>
    <message>
        <source>（%1%）</source>
        <translation> (%1%)</translation>
    </message>
    <message>
        <source>没有日志文件夹</source>
        <translation>No log folder</translation>
    </message>
    <message>
        <source>无法打开日志文件夹：%1</source>
        <translation>Could not open the log folder: %1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>正在传输文件，完成后可输入命令（Esc 取消传输）</source>
        <translation>Transferring a file: commands can be typed when it is done (Esc cancels the transfer)</translation>
    </message>
</context>
<context>
    <name>ConnectPanel</name>
    <message>
        <source>正在登录…</source>
        <translation>Signing in…</translation>
    </message>
    <message>
        <source>正在开启设备调试服务…</source>
        <translation>Switching on the box&apos;s debug service…</translation>
    </message>
    <message>
        <source>正在通过中转服务器测试连接…</source>
        <translation>Testing the connection through the relay…</translation>
    </message>
    <message>
        <source>正在直连测试连接…</source>
        <translation>Testing the direct connection…</translation>
    </message>
    <message>
        <source>正在连接…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>用户名: </source>
        <translation>User name: </translation>
    </message>
    <message>
        <source>请输入用户名 </source>
        <translation>Enter user name </translation>
    </message>
    <message>
        <source>密&#x3000;码: </source>
        <translation>Password: </translation>
    </message>
    <message>
        <source>请输入密码 </source>
        <translation>Enter password </translation>
    </message>
    <message>
        <source>（Esc 取消）</source>
        <translation> (Esc cancels)</translation>
    </message>
</context>
<context>
    <name>ConnectionController</name>
    <message>
        <source>无效的连接目标</source>
        <translation>Invalid connection target</translation>
    </message>
    <message>
        <source>UDP端口 %1 已被占用，可能另一个控制台正在运行</source>
        <translation>UDP port %1 is taken: another console may be running</translation>
    </message>
    <message>
        <source>连接云服务器失败！</source>
        <translation>Could not connect to the cloud server!</translation>
    </message>
</context>
<context>
    <name>ConsoleTabs</name>
    <message>
        <source>最多可打开 %1 个标签页</source>
        <translation>At most %1 tabs can be open</translation>
    </message>
</context>
<context>
    <name>DeviceSession</name>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>目标主机无响应</source>
        <translation>The target host does not respond</translation>
    </message>
</context>
<context>
    <name>FileTransfer</name>
    <message>
        <source>没有远程路径</source>
        <translation>No remote path</translation>
    </message>
    <message>
        <source>远程路径必须是绝对路径（以 / 开头）：%1</source>
        <translation>The remote path must be absolute (start with /): %1</translation>
    </message>
    <message>
        <source>远程路径含有空字符</source>
        <translation>The remote path holds a null character</translation>
    </message>
    <message>
        <source>%1 是一个目录</source>
        <translation>%1 is a folder</translation>
    </message>
    <message>
        <source>无法读取本地文件 %1：%2</source>
        <translation>Cannot read the local file %1: %2</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>连接已断开</source>
        <translation>the connection ended</translation>
    </message>
    <message>
        <source>盒子没有回答</source>
        <translation>the box did not answer</translation>
    </message>
    <message>
        <source>%1（已试 %2 次）</source>
        <translation>%1 (tried %2 times)</translation>
    </message>
    <message>
        <source>盒子的回答不完整</source>
        <translation>the box&apos;s answer was incomplete</translation>
    </message>
    <message>
        <source>盒子上没有 md5sum，无法校验传输的文件</source>
        <translation>the box has no md5sum: the file could not be verified</translation>
    </message>
    <message>
        <source>盒子上缺少传输文件所需的工具：%1</source>
        <translation>the box lacks tools a transfer needs: %1</translation>
    </message>
    <message>
        <source>盒子上没有这个文件：%1</source>
        <translation>no such file on the box: %1</translation>
    </message>
    <message>
        <source>没有读取权限：%1</source>
        <translation>no permission to read: %1</translation>
    </message>
    <message>
        <source>读不出文件大小</source>
        <translation>the file&apos;s size could not be read</translation>
    </message>
    <message>
        <source>读不出文件大小：%1</source>
        <translation>the file&apos;s size could not be read: %1</translation>
    </message>
    <message>
        <source>无法写入本地文件 %1：%2</source>
        <translation>Cannot write the local file %1: %2</translation>
    </message>
    <message>
        <source>文件在拉取时变短了</source>
        <translation>the file got shorter while it was pulled</translation>
    </message>
    <message>
        <source>文件在拉取时变短了（%1 → %2 字节）</source>
        <translation>the file got shorter while it was pulled (%1 → %2 bytes)</translation>
    </message>
    <message>
        <source>文件在拉取时被改动了（校验不一致）</source>
        <translation>the file changed while it was pulled (the sums differ)</translation>
    </message>
    <message>
        <source>盒子上没有这个目录：%1</source>
        <translation>no such folder on the box: %1</translation>
    </message>
    <message>
        <source>盒子上的目录不可写：%1</source>
        <translation>the folder on the box is not writable: %1</translation>
    </message>
    <message>
        <source>无法在盒子上创建文件：%1</source>
        <translation>cannot create the file on the box: %1</translation>
    </message>
    <message>
        <source>盒子上的空间不够了：%1</source>
        <translation>not enough space on the box: %1</translation>
    </message>
    <message>
        <source>无法写入盒子上的文件：%1</source>
        <translation>cannot write the file on the box: %1</translation>
    </message>
    <message>
        <source>盒子上写入的内容校验不一致</source>
        <translation>what was written on the box does not match its sum</translation>
    </message>
    <message>
        <source>盒子上的文件校验不一致</source>
        <translation>the file on the box does not match its sum</translation>
    </message>
    <message>
        <source>无法把文件放到 %1：%2</source>
        <translation>cannot put the file at %1: %2</translation>
    </message>
    <message>
        <source>校验不一致</source>
        <translation>the sums differ</translation>
    </message>
    <message>
        <source>拉取 %1</source>
        <translation>Pulling %1</translation>
    </message>
    <message>
        <source>推送 %1</source>
        <translation>Pushing %1</translation>
    </message>
    <message>
        <source>准备中…</source>
        <translation>Preparing…</translation>
    </message>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>已拉取 %1</source>
        <translation>Pulled %1</translation>
    </message>
    <message>
        <source>已推送 %1</source>
        <translation>Pushed %1</translation>
    </message>
    <message>
        <source>%1（%2 字节）  MD5 %3  用时 %4 秒</source>
        <translation>%1 (%2 bytes)  MD5 %3  in %4 s</translation>
    </message>
    <message>
        <source>文件在拉取时变长了（现在 %1 字节）：取的是开始时的 %2 字节</source>
        <translation>The file grew while it was pulled (now %1 bytes): these are its first %2 bytes, as it was at the start</translation>
    </message>
    <message>
        <source>拉取失败：%1</source>
        <translation>Pull failed: %1</translation>
    </message>
    <message>
        <source>推送失败：%1</source>
        <translation>Push failed: %1</translation>
    </message>
    <message>
        <source>已取消拉取 %1</source>
        <translation>Pull cancelled: %1</translation>
    </message>
    <message>
        <source>已取消推送 %1</source>
        <translation>Push cancelled: %1</translation>
    </message>
</context>
<context>
    <name>FindBar</name>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>只看匹配行</source>
        <translation>Matching lines only</translation>
    </message>
</context>
<context>
    <name>HistorySearchBar</name>
    <message>
        <source>反向搜索</source>
        <translation>Reverse search</translation>
    </message>
    <message>
        <source>命令中的文字</source>
        <translation>Part of a command</translation>
    </message>
    <message>
        <source>无匹配</source>
        <translation>No match</translation>
    </message>
    <message>
        <source>没有更早的匹配</source>
        <translation>No older match</translation>
    </message>
    <message>
        <source>没有更新的匹配</source>
        <translation>No newer match</translation>
    </message>
    <message>
        <source>回车放入命令行，Esc 取消</source>
        <translation>Return: to the command line, Esc: cancel</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>请输入完整的登录信息</source>
        <translation>Please fill in all login fields</translation>
    </message>
    <message>
        <source>确定要断开连接吗？</source>
        <translation>Disconnect from the box?</translation>
    </message>
    <message>
        <source>记录已保存：%1</source>
        <translation>Transcript saved: %1</translation>
    </message>
    <message>
        <source>Marvo远程调试 - %1</source>
        <translation>Marvo Remote Debugger - %1</translation>
    </message>
    <message>
        <source>Marvo远程调试</source>
        <translation>Marvo Remote Debugger</translation>
    </message>
    <message>
        <source>Velmora远程调试</source>
        <translation>Velmora Remote Debugger</translation>
    </message>
    <message>
        <source>%1 已在此标签页中打开</source>
        <translation>%1 is already open in this tab</translation>
    </message>
    <message>
        <source>新标签页</source>
        <translation>New tab</translation>
    </message>
    <message>
        <source>文件传输尚未完成，断开连接会中止传输。确定要断开连接吗？</source>
        <translation>A file transfer is still running; disconnecting stops it. Disconnect from the box?</translation>
    </message>
    <message>
        <source>现在不能推送文件：%1</source>
        <translation>No file can be pushed now: %1</translation>
    </message>
    <message>
        <source>只能推送本机的文件</source>
        <translation>Only files of this computer can be pushed</translation>
    </message>
    <message>
        <source>一次只能推送一个文件：已选第一个</source>
        <translation>One file is pushed at a time: the first one was taken</translation>
    </message>
    <message>
        <source>松开以推送此文件到设备（回车后开始）</source>
        <translation>Drop to push this file to the box (it starts on Return)</translation>
    </message>
</context>
<context>
    <name>ResultContextMenu</name>
    <message>
        <source>查找…</source>
        <translation>Find…</translation>
    </message>
    <message>
        <source>保存记录…</source>
        <translation>Save transcript…</translation>
    </message>
    <message>
        <source>拉取文件…</source>
        <translation>Pull a file…</translation>
    </message>
    <message>
        <source>推送文件…</source>
        <translation>Push a file…</translation>
    </message>
    <message>
        <source>重新连接</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>打开日志文件夹</source>
        <translation>Open log folder</translation>
    </message>
    <message>
        <source>关闭发送到多台</source>
        <translation>Stop sending to several</translation>
    </message>
    <message>
        <source>发送到多台…</source>
        <translation>Send to several…</translation>
    </message>
</context>
<context>
    <name>SaveTranscriptDialog</name>
    <message>
        <source>保存记录</source>
        <translation>Save transcript</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>去掉颜色控制序列</source>
        <translation>Without colour sequences</translation>
    </message>
</context>
<context>
    <name>SendToSeveral</name>
    <message>
        <source>发送到 %1 个标签页：%2</source>
        <translation>To %1 tabs: %2</translation>
    </message>
    <message>
        <source>发送到多台已结束：所选的标签页都已关闭</source>
        <translation>Send to several ended: every chosen tab was closed</translation>
    </message>
    <message>
        <source>发送到多台已关闭</source>
        <translation>Send to several is off</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>正在连接</source>
        <translation>connecting</translation>
    </message>
    <message>
        <source>等待设备重启</source>
        <translation>waiting for the box to restart</translation>
    </message>
    <message>
        <source>正在传输文件</source>
        <translation>transferring a file</translation>
    </message>
    <message>
        <source>正在重新连接</source>
        <translation>reconnecting</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>%1 只发送到单台设备：请先关闭发送到多台（Ctrl+B）</source>
        <translation>%1 goes to one box only: switch send to several off first (Ctrl+B)</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>未发送到此标签页：%1（%2）</source>
        <translation>Not sent to this tab: %1 (%2)</translation>
    </message>
    <message>
        <source>已发送到 %1 个标签页</source>
        <translation>Sent to %1 tabs</translation>
    </message>
    <message>
        <source>，跳过：%1</source>
        <translation>; skipped: %1</translation>
    </message>
</context>
<context>
    <name>SendToSeveralPicker</name>
    <message>
        <source>请至少勾选一个标签页</source>
        <translation>Tick at least one tab</translation>
    </message>
    <message>
        <source>发送到多台设备</source>
        <translation>Send to several boxes</translation>
    </message>
    <message>
        <source>命令行输入的命令将发送到勾选的标签页（空格勾选，回车开启）。正在连接或等待重启的标签页发送时跳过。</source>
        <translation>Commands typed on the command line go to the ticked tabs (Space ticks, Return switches it on). Tabs still connecting or waiting for a box are skipped.</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>Switch on</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SessionLogRecorder</name>
    <message>
        <source>无法写入会话日志：%1（%2）</source>
        <translation>Could not write the session log: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>SessionLogWriter</name>
    <message>
        <source>不是文件夹</source>
        <translation>not a folder</translation>
    </message>
    <message>
        <source>无法创建文件夹</source>
        <translation>could not create the folder</translation>
    </message>
</context>
<context>
    <name>StatusLine</name>
    <message>
        <source>等待设备重启… 剩余 %1</source>
        <translation>Waiting for the box to restart… %1 left</translation>
    </message>
    <message>
        <source>设备号 %1 · 中转</source>
        <translation>device %1 · relay</translation>
    </message>
    <message>
        <source>直连</source>
        <translation>direct</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>正在重新连接…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>%1 秒前应答</source>
        <translation>answered %1 s ago</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>命令行 rd-exec 正在使用本端口</source>
        <translation>the command-line rd-exec is using this port</translation>
    </message>
</context>
<context>
    <name>TransferDialog</name>
    <message>
        <source>本地文件已存在，拉取会替换它。再按回车替换。</source>
        <translation>The local file exists and the pull replaces it. Press Return again to replace it.</translation>
    </message>
    <message>
        <source>拉取文件</source>
        <translation>Pull a file</translation>
    </message>
    <message>
        <source>推送文件</source>
        <translation>Push a file</translation>
    </message>
    <message>
        <source>远程文件</source>
        <translation>Remote file</translation>
    </message>
    <message>
        <source>远程路径（以 / 结尾表示放入该目录）</source>
        <translation>Remote path (ending in / puts the file into that folder)</translation>
    </message>
    <message>
        <source>保存到</source>
        <translation>Save to</translation>
    </message>
    <message>
        <source>本地文件</source>
        <translation>Local file</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>拉取</source>
        <translation>Pull</translation>
    </message>
    <message>
        <source>推送</source>
        <translation>Push</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>选择要推送的文件</source>
        <translation>Choose the file to push</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
</context>
<context>
    <name>TransferPaths</name>
    <message>
        <source>请填写远程文件名：%1 是一个目录</source>
        <translation>Name the remote file: %1 is a folder</translation>
    </message>
    <message>
        <source>没有本地文件名</source>
        <translation>No local file name</translation>
    </message>
    <message>
        <source>请填写本地文件名</source>
        <translation>Name the local file</translation>
    </message>
    <message>
        <source>%1 是一个文件夹</source>
        <translation>%1 is a folder</translation>
    </message>
    <message>
        <source>本地文件夹不存在：%1</source>
        <translation>The local folder does not exist: %1</translation>
    </message>
    <message>
        <source>无法写入本地文件夹：%1</source>
        <translation>Cannot write to the local folder: %1</translation>
    </message>
    <message>
        <source>没有本地文件</source>
        <translation>No local file</translation>
    </message>
    <message>
        <source>本地文件不存在：%1</source>
        <translation>The local file does not exist: %1</translation>
    </message>
    <message>
        <source>%1 是一个文件夹：一次只能推送一个文件</source>
        <translation>%1 is a folder: one file is pushed at a time</translation>
    </message>
    <message>
        <source>无法读取本地文件：%1</source>
        <translation>Cannot read the local file: %1</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Velmora远程调试</source>
        <translation>Velmora Remote Debugger</translation>
    </message>
    <message>
        <source>%1 个标签页仍连接着设备，确定要全部断开并关闭窗口吗？</source>
        <translation>%1 tabs are still connected to a box. Disconnect them all and close the window?</translation>
    </message>
    <message>
        <source>缩放 %1%</source>
        <translation>Zoom %1%</translation>
    </message>
</context>
</TS>
