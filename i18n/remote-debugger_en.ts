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
</context>
<context>
    <name>main</name>
    <message>
        <source>Velmora远程调试</source>
        <translation>Velmora Remote Debugger</translation>
    </message>
</context>
</TS>
