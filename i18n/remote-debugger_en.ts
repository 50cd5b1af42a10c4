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
</context>
<context>
    <name>main</name>
    <message>
        <source>Velmora远程调试</source>
        <translation>Velmora Remote Debugger</translation>
    </message>
</context>
</TS>
