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
        <source>无效的连接目标</source>
        <translation>Invalid connection target</translation>
    </message>
    <message>
        <source>保存记录失败：%1</source>
        <translation>Could not save the transcript: %1</translation>
    </message>
    <message>
        <source>没有文件名</source>
        <translation>no file name</translation>
    </message>
</context>
<context>
    <name>CLoginManager</name>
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
    <name>FindBar</name>
    <message>
        <source>查找</source>
        <translation>Find</translation>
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
        <source>UDP端口 %1 已被占用，可能另一个控制台正在运行</source>
        <translation>UDP port %1 is taken: another console may be running</translation>
    </message>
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
        <source>重新连接</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>（Esc 取消）</source>
        <translation> (Esc cancels)</translation>
    </message>
    <message>
        <source>记录已保存：%1</source>
        <translation>Transcript saved: %1</translation>
    </message>
    <message>
        <source>查找…</source>
        <translation>Find…</translation>
    </message>
    <message>
        <source>保存记录…</source>
        <translation>Save transcript…</translation>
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
        <source>发送到多台已结束：所选的标签页都已关闭</source>
        <translation>Send to several ended: every chosen tab was closed</translation>
    </message>
    <message>
        <source>发送到多台已关闭</source>
        <translation>Send to several is off</translation>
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
    <message>
        <source>新标签页</source>
        <translation>New tab</translation>
    </message>
    <message>
        <source>发送到 %1 个标签页：%2</source>
        <translation>To %1 tabs: %2</translation>
    </message>
    <message>
        <source>关闭发送到多台</source>
        <translation>Stop sending to several</translation>
    </message>
    <message>
        <source>发送到多台…</source>
        <translation>Send to several…</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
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
    <name>main</name>
    <message>
        <source>Velmora远程调试</source>
        <translation>Velmora Remote Debugger</translation>
    </message>
    <message>
        <source>%1 个标签页仍连接着设备，确定要全部断开并关闭窗口吗？</source>
        <translation>%1 tabs are still connected to a box. Disconnect them all and close the window?</translation>
    </message>
</context>
</TS>
