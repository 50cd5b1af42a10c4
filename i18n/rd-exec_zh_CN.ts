<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>BoxResult</name>
    <message>
        <source>target</source>
        <translation>目标</translation>
    </message>
    <message>
        <source>route</source>
        <translation>线路</translation>
    </message>
    <message>
        <source>outcome</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>time</source>
        <translation>用时</translation>
    </message>
    <message>
        <source>%1 box: %2</source>
        <translation>%1 台盒子：%2</translation>
    </message>
    <message>
        <source>%1 boxes: %2</source>
        <translation>%1 台盒子：%2</translation>
    </message>
    <message>
        <source>; stopped by %1 between boxes</source>
        <translation>；在两台盒子之间被 %1 停止</translation>
    </message>
    <message>
        <source>; stopped by %1 at %2</source>
        <translation>；在 %2 处被 %1 停止</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 等另外 %2 台</translation>
    </message>
    <message>
        <source>files</source>
        <translation>文件</translation>
    </message>
</context>
<context>
    <name>BoxRun</name>
    <message>
        <source>names no box (an all-zero MAC address)</source>
        <translation>不指向任何盒子（MAC 地址全为零）</translation>
    </message>
    <message>
        <source>stopped by %1</source>
        <translation>已被 %1 停止</translation>
    </message>
    <message>
        <source>login refused (the cloud gave no reason)</source>
        <translation>登录被拒绝（云端未给出原因）</translation>
    </message>
    <message>
        <source>names no box</source>
        <translation>不指向任何盒子</translation>
    </message>
    <message>
        <source>%1 (the activation request failed)</source>
        <translation>%1（激活请求失败）</translation>
    </message>
    <message>
        <source>%1 (no answer to &quot;%2&quot;)</source>
        <translation>%1（“%2”无应答）</translation>
    </message>
    <message>
        <source>the console whose port it went through closed</source>
        <translation>经由其端口运行的控制台已关闭</translation>
    </message>
    <message>
        <source>%1 (after the failed copy of %2)</source>
        <translation>%1（在 %2 复制失败之后）</translation>
    </message>
    <message>
        <source>cannot create the folder %1</source>
        <translation>无法创建文件夹 %1</translation>
    </message>
    <message>
        <source>the transfer could not start: the box is not connected</source>
        <translation>传输无法开始：盒子未连接</translation>
    </message>
</context>
<context>
    <name>ExecMain</name>
    <message>
        <source>Try &apos;rd-exec --help&apos;.</source>
        <translation>试试 &apos;rd-exec --help&apos;。</translation>
    </message>
    <message>
        <source>--out %1: cannot create the folder</source>
        <translation>--out %1：无法创建文件夹</translation>
    </message>
    <message>
        <source>standard output cannot be written</source>
        <translation>无法写入标准输出</translation>
    </message>
    <message>
        <source>the console holds UDP port %1: the boxes go through it</source>
        <translation>控制台占用着 UDP 端口 %1：盒子经由控制台连接</translation>
    </message>
</context>
<context>
    <name>ExecOptions</name>
    <message>
        <source>Prints the options and exit codes.</source>
        <translation>显示各选项和退出码。</translation>
    </message>
    <message>
        <source>Prints the options, old names still taken included, and exit codes.</source>
        <translation>显示各选项（包括仍可使用的旧名称）和退出码。</translation>
    </message>
    <message>
        <source>Prints the version.</source>
        <translation>显示版本。</translation>
    </message>
    <message>
        <source>Cloud console user name.</source>
        <translation>云控制台用户名。</translation>
    </message>
    <message>
        <source>name</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>The box: device number, IPv4 address or MAC address.</source>
        <translation>盒子：设备号、IPv4 地址或 MAC 地址。</translation>
    </message>
    <message>
        <source>target</source>
        <translation>目标</translation>
    </message>
    <message>
        <source>file</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Folder for one &lt;target&gt;.log per box, in the console&apos;s transcript format.</source>
        <translation>存放日志的文件夹，每台盒子一个 &lt;target&gt;.log，格式与控制台保存的记录相同。</translation>
    </message>
    <message>
        <source>dir</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Reads the password from the first line of this file.</source>
        <translation>从此文件的第一行读取密码。</translation>
    </message>
    <message>
        <source>Reads the password from the first line of standard input.</source>
        <translation>从标准输入的第一行读取密码。</translation>
    </message>
    <message>
        <source>A command&apos;s output is complete after this many ms without a piece, or the command&apos;s response interval if longer (2000 direct, 5000 relay, 12000 for &quot;top &quot; and &quot;pm install &quot;). Default 1500.</source>
        <translation>命令的输出在这么多毫秒内没有新内容即视为完整；若命令的响应间隔更长则以其为准（直连 2000，中转 5000，“top ”和“pm install ”为 12000）。默认 1500。</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>Prints &quot;# &lt;command&gt;&quot; before each command&apos;s output.</source>
        <translation>在每条命令的输出前显示“# &lt;命令&gt;”。</translation>
    </message>
    <message>
        <source>Prints and logs the debug-log page as the box sends it, not as the console shows it.</source>
        <translation>按盒子发送的原样显示并记录调试日志页，而不是按控制台的显示方式。</translation>
    </message>
    <message>
        <source>Writes the session&apos;s debug lines on standard error.</source>
        <translation>在标准错误上输出会话的调试信息。</translation>
    </message>
    <message>
        <source>port</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Other ports of the cloud and boxes, as rd-sandbox --any-ports prints them: &quot;login=N command=N relay=N agent=N web=N&quot; (any of them).</source>
        <translation>云端和盒子的其他端口，格式与 rd-sandbox --any-ports 的输出相同：“login=N command=N relay=N agent=N web=N”（任选其中几项）。</translation>
    </message>
    <message>
        <source>spec</source>
        <translation>端口表</translation>
    </message>
    <message>
        <source>Old name of --settle.</source>
        <translation>--settle 的旧名称。</translation>
    </message>
    <message>
        <source>The commands, each one argument, after &quot;--&quot;.</source>
        <translation>命令，写在“--”之后，每条命令一个参数。</translation>
    </message>
    <message>
        <source>-- command...</source>
        <translation>-- 命令...</translation>
    </message>
    <message>
        <source>--password is not taken: a password on the command line shows in the process list; use --password-file or --password-stdin</source>
        <translation>不接受 --password：命令行上的密码会显示在进程列表中；请使用 --password-file 或 --password-stdin</translation>
    </message>
    <message>
        <source>--user is required</source>
        <translation>需要 --user</translation>
    </message>
    <message>
        <source>give either --target or --targets</source>
        <translation>请给出 --target 或 --targets 之一</translation>
    </message>
    <message>
        <source>--target is empty</source>
        <translation>--target 为空</translation>
    </message>
    <message>
        <source>--targets is empty (&quot;-&quot; reads the list from standard input)</source>
        <translation>--targets 为空（“-”表示从标准输入读取列表）</translation>
    </message>
    <message>
        <source>--targets needs --out DIR for the logs</source>
        <translation>--targets 需要用 --out 目录存放日志</translation>
    </message>
    <message>
        <source>--json goes with --targets (a single box writes its output on standard output)</source>
        <translation>--json 需与 --targets 一起使用（单台盒子的输出直接写到标准输出）</translation>
    </message>
    <message>
        <source>give --password-file or --password-stdin, not both</source>
        <translation>请给出 --password-file 或 --password-stdin，不能同时给出</translation>
    </message>
    <message>
        <source>--targets - and --password-stdin both read standard input; give the password with --password-file</source>
        <translation>--targets - 和 --password-stdin 都要读取标准输入；请用 --password-file 给出密码</translation>
    </message>
    <message>
        <source>%1 takes milliseconds (0 to 3600000)</source>
        <translation>%1 的值为毫秒数（0 到 3600000）</translation>
    </message>
    <message>
        <source>--console-port takes a port number (0 to 65535)</source>
        <translation>--console-port 的值为端口号（0 到 65535）</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is never sent to a box; rd-exec disconnects after the last command</source>
        <translation>“%1”不会发送给盒子；rd-exec 在最后一条命令后自行断开</translation>
    </message>
    <message>
        <source>&quot;reboot&quot; must be the last command: the box is silent while it restarts</source>
        <translation>“reboot”必须是最后一条命令：盒子重启期间没有响应</translation>
    </message>
    <message>
        <source>--ports: &quot;%1&quot; is not name=port (0 to 65535)</source>
        <translation>--ports：“%1”不是 名称=端口（0 到 65535）</translation>
    </message>
    <message>
        <source>--ports: unknown name &quot;%1&quot; (login, command, relay, agent, web)</source>
        <translation>--ports：未知名称“%1”（login、command、relay、agent、web）</translation>
    </message>
    <message>
        <source>A file with one target a line (# comments, blank lines skipped), &quot;-&quot; for standard input: runs the commands on each box. Needs --out.</source>
        <translation>每行一个目标的文件（# 开始注释，空行跳过），“-”表示标准输入：在每台盒子上执行命令。需要 --out。</translation>
    </message>
    <message>
        <source>With --targets: one JSON object per box on standard output, as each box finishes, with a SHA-256 of each command&apos;s output.</source>
        <translation>与 --targets 一起使用：每台盒子结束时在标准输出上输出一个 JSON 对象，带有每条命令输出的 SHA-256。</translation>
    </message>
    <message>
        <source>With --targets: how many boxes run at once (1 to %1, default 16; 1: one after the other).</source>
        <translation>与 --targets 一起使用：同时执行的盒子数（1 到 %1，默认 16；1 表示逐台执行）。</translation>
    </message>
    <message>
        <source>n</source>
        <translation>数量</translation>
    </message>
    <message>
        <source>With --targets: at the end, for each command, each distinct output once under the boxes that gave it, largest group first; boxes that failed or were cut short listed apart.</source>
        <translation>与 --targets 一起使用：结束时按命令列出每种不同的输出一次，并列出给出该输出的盒子，最大的组在前；失败或被中断的盒子另行列出。</translation>
    </message>
    <message>
        <source>--gather goes with --targets</source>
        <translation>--gather 须与 --targets 一起使用</translation>
    </message>
    <message>
        <source>--gather and --json both write standard output; give one (the JSON lines carry each output&apos;s SHA-256 for grouping)</source>
        <translation>--gather 和 --json 都写标准输出，只能选一个（JSON 行带有每条输出的 SHA-256，可用于分组）</translation>
    </message>
    <message>
        <source>--parallel takes a number of boxes (1 to %1)</source>
        <translation>--parallel 需要盒子数（1 到 %1）</translation>
    </message>
    <message>
        <source>For tests: the local UDP port to use instead of the console&apos;s own (0: any free port). A running console of the same user lends rd-exec its own port.</source>
        <translation>用于测试：代替控制台自己端口的本地 UDP 端口（0：任一空闲端口）。同一用户正在运行的控制台会把自己的端口借给 rd-exec。</translation>
    </message>
    <message>
        <source>Runs shell commands on karaoke set-top boxes from a terminal, as the Remote Debugger
console does: signs in to the cloud, switches the box&apos;s remote-debug agent on,
connects (directly or through the relay), sends each command in turn and prints its
output. With --targets, runs the same commands on each box of a list, several at once.
With --pull or --push, copies files from or to each box first, verified by MD5.

  rd-exec --user demo --target 300000002 -- &apos;ls -l /system/bin&apos;
  rd-exec --user demo --targets shop-17.txt --out logs/ -- &apos;cat /proc/uptime&apos; df
  rd-exec --user demo --targets shop-17.txt --out logs/ --pull /data/anr/traces.txt --to anr/
  rd-exec --user demo --target 127.0.0.1 --push app.apk --to /data/local/tmp/ -- \
      &apos;pm install -r /data/local/tmp/app.apk&apos;

The password comes from the console&apos;s credential store when --user is the user name
the console remembers, else from --password-file or --password-stdin; never from the
command line.

Exit status (the transport only; the protocol carries no remote exit status):
</source>
        <translation>在终端上像 Remote Debugger 控制台那样在卡拉 OK 机顶盒上执行 shell 命令：登录云端，
打开盒子的远程调试代理，（直连或经中转）连接，依次发送每条命令并显示其输出。
使用 --targets 时，在列表中的每台盒子上执行同样的命令，多台同时进行。
使用 --pull 或 --push 时，先从每台盒子复制文件或把文件复制到每台盒子，并用 MD5 校验。

  rd-exec --user demo --target 300000002 -- &apos;ls -l /system/bin&apos;
  rd-exec --user demo --targets shop-17.txt --out logs/ -- &apos;cat /proc/uptime&apos; df
  rd-exec --user demo --targets shop-17.txt --out logs/ --pull /data/anr/traces.txt --to anr/
  rd-exec --user demo --target 127.0.0.1 --push app.apk --to /data/local/tmp/ -- \
      &apos;pm install -r /data/local/tmp/app.apk&apos;

当 --user 是控制台记住的用户名时，密码取自控制台的凭据存储，否则取自 --password-file
或 --password-stdin；从不取自命令行。

退出状态（只反映传输情况；协议不携带远端的退出状态）：
</translation>
    </message>
    <message>
        <source>Copies this file of the box (an absolute path) to this computer, before the commands; may be given several times. Needs --to.</source>
        <translation>在执行命令之前，把盒子上的这个文件（绝对路径）复制到本机；可多次给出。需要 --to。</translation>
    </message>
    <message>
        <source>remote</source>
        <translation>远程路径</translation>
    </message>
    <message>
        <source>Copies this local file to the box (to each box of --targets), before the commands; may be given several times. Needs --to. Not with --pull.</source>
        <translation>在执行命令之前，把这个本地文件复制到盒子上（使用 --targets 时复制到每台盒子）；可多次给出。需要 --to。不能与 --pull 同用。</translation>
    </message>
    <message>
        <source>local</source>
        <translation>本地文件</translation>
    </message>
    <message>
        <source>Where the copies go. --pull: the local file, or a folder (an existing one, one ending in &quot;/&quot;, or always with several files) created if missing; with --targets each box&apos;s files go to &lt;to&gt;/&lt;target&gt;/. --push: the box&apos;s file, or with several files the box&apos;s folder (an absolute path).</source>
        <translation>副本存放的位置。--pull：本地文件，或文件夹（已存在的文件夹、以“/”结尾的路径，给出多个文件时总是文件夹），不存在时会创建；使用 --targets 时每台盒子的文件放在 &lt;to&gt;/&lt;目标&gt;/ 下。--push：盒子上的文件，给出多个文件时为盒子上的文件夹（绝对路径）。</translation>
    </message>
    <message>
        <source>path</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>no command given (commands follow &quot;--&quot;; files to copy come with --pull or --push)</source>
        <translation>没有给出命令（命令写在“--”之后；要复制的文件用 --pull 或 --push 给出）</translation>
    </message>
    <message>
        <source>give --pull or --push, not both: a run copies files one way</source>
        <translation>请给出 --pull 或 --push，不能同时给出：一次运行只朝一个方向复制文件</translation>
    </message>
    <message>
        <source>--to goes with --pull or --push</source>
        <translation>--to 需与 --pull 或 --push 一起使用</translation>
    </message>
    <message>
        <source>%1 needs --to (where the copies go)</source>
        <translation>%1 需要 --to（副本存放的位置）</translation>
    </message>
    <message>
        <source>--to is empty</source>
        <translation>--to 为空</translation>
    </message>
    <message>
        <source>--push is empty</source>
        <translation>--push 为空</translation>
    </message>
</context>
<context>
    <name>ExitCodes</name>
    <message>
        <source>a log file or the --out folder could not be written</source>
        <translation>无法写入日志文件或 --out 文件夹</translation>
    </message>
    <message>
        <source>bad options or targets file, no password, a target that names no box</source>
        <translation>选项或目标文件有误、没有密码，或目标不指向任何盒子</translation>
    </message>
    <message>
        <source>the console&apos;s UDP port is taken (the console is running)</source>
        <translation>控制台的 UDP 端口已被占用（控制台正在运行）</translation>
    </message>
    <message>
        <source>the cloud did not answer the login</source>
        <translation>云端未应答登录</translation>
    </message>
    <message>
        <source>the cloud refused the login</source>
        <translation>云端拒绝了登录</translation>
    </message>
    <message>
        <source>the box did not answer the connection test</source>
        <translation>盒子未应答连接测试</translation>
    </message>
    <message>
        <source>fleet: boxes failed in different ways (see the summary)</source>
        <translation>多台盒子：各盒子的失败原因不同（见汇总）</translation>
    </message>
    <message>
        <source>stopped: the terminal went away (SIGHUP)</source>
        <translation>已停止：终端已断开（SIGHUP）</translation>
    </message>
    <message>
        <source>interrupted (Ctrl+C)</source>
        <translation>已中断（Ctrl+C）</translation>
    </message>
    <message>
        <source>stopped by a termination request (SIGTERM)</source>
        <translation>已被终止请求停止（SIGTERM）</translation>
    </message>
    <message>
        <source>the console whose port the run went through closed</source>
        <translation>运行所经由端口的控制台已关闭</translation>
    </message>
    <message>
        <source>the console closing</source>
        <translation>控制台关闭</translation>
    </message>
    <message>
        <source>every command answered, every file copied (what a command printed is not judged)</source>
        <translation>每条命令都有应答，每个文件都已复制（不判断命令输出的内容）</translation>
    </message>
    <message>
        <source>the box stopped answering while commands ran or files were copied</source>
        <translation>执行命令或复制文件期间盒子停止应答</translation>
    </message>
    <message>
        <source>a file could not be copied or verified; the box&apos;s commands were not sent</source>
        <translation>有文件无法复制或校验；未向该盒子发送命令</translation>
    </message>
</context>
<context>
    <name>FleetRun</name>
    <message>
        <source>standard output could not be written</source>
        <translation>无法写入标准输出</translation>
    </message>
    <message>
        <source>log %1 not written: %2</source>
        <translation>未写入日志 %1：%2</translation>
    </message>
</context>
<context>
    <name>GatheredOutput</name>
    <message>
        <source>1 box</source>
        <translation>1 台盒子</translation>
    </message>
    <message>
        <source>%1 boxes</source>
        <translation>%1 台盒子</translation>
    </message>
    <message>
        <source>%1, empty output: %2</source>
        <translation>%1，输出为空：%2</translation>
    </message>
    <message>
        <source>cut short: %1</source>
        <translation>被中断：%1</translation>
    </message>
    <message>
        <source>not sent: %1</source>
        <translation>未发送：%1</translation>
    </message>
</context>
<context>
    <name>PasswordSource</name>
    <message>
        <source>Password: </source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>--password-stdin: standard input cannot be read</source>
        <translation>--password-stdin：无法读取标准输入</translation>
    </message>
    <message>
        <source>no password for %1: the console remembers no user; use --password-file or --password-stdin</source>
        <translation>没有 %1 的密码：控制台没有记住任何用户；请使用 --password-file 或 --password-stdin</translation>
    </message>
    <message>
        <source>no password for %1: the console remembers another user; use --password-file or --password-stdin</source>
        <translation>没有 %1 的密码：控制台记住的是另一个用户；请使用 --password-file 或 --password-stdin</translation>
    </message>
    <message>
        <source>no password for %1 in the credential store; use --password-file or --password-stdin</source>
        <translation>凭据存储中没有 %1 的密码；请使用 --password-file 或 --password-stdin</translation>
    </message>
</context>
<context>
    <name>ProgressLine</name>
    <message>
        <source>%1 running</source>
        <translation>运行中 %1</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>失败 %1</translation>
    </message>
    <message>
        <source>slowest</source>
        <translation>最慢</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>用法：%1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[选项]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>选项：</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>参数：</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>未知选项“%1”。</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>未知选项：%1。</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>“%1”后缺少值。</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>“%1”后不应有值。</translation>
    </message>
</context>
<context>
    <name>TargetList</name>
    <message>
        <source>line %1: one target a line (&quot;%2&quot;)</source>
        <translation>第 %1 行：每行一个目标（“%2”）</translation>
    </message>
    <message>
        <source>no target in the file</source>
        <translation>文件中没有目标</translation>
    </message>
    <message>
        <source>standard input</source>
        <translation>标准输入</translation>
    </message>
</context>
<context>
    <name>TransferPlan</name>
    <message>
        <source>%1 %2 and %1 %3 would both be written to %4</source>
        <translation>%1 %2 和 %1 %3 会写到同一个文件 %4</translation>
    </message>
    <message>
        <source>--to %1 is a file: a fleet&apos;s pulls need a folder (one folder a box)</source>
        <translation>--to %1 是一个文件：多台盒子的拉取需要一个文件夹（每台盒子一个子文件夹）</translation>
    </message>
    <message>
        <source>--to %1 is a file: several files need a folder</source>
        <translation>--to %1 是一个文件：多个文件需要一个文件夹</translation>
    </message>
    <message>
        <source>--pull %1 names a folder: files are copied one by one</source>
        <translation>--pull %1 指向一个目录：只能逐个复制文件</translation>
    </message>
    <message>
        <source>--pull %1: its name cannot be a local file&apos;s; pull it alone, --to naming the file</source>
        <translation>--pull %1：它的名字不能用作本地文件名；请单独拉取它，并用 --to 指定文件名</translation>
    </message>
    <message>
        <source>--push %1: no such file</source>
        <translation>--push %1：没有这个文件</translation>
    </message>
    <message>
        <source>--push %1 is a folder: files are copied one by one</source>
        <translation>--push %1 是一个文件夹：只能逐个复制文件</translation>
    </message>
    <message>
        <source>--push %1 cannot be read</source>
        <translation>--push %1 无法读取</translation>
    </message>
</context>
<context>
    <name>TransferText</name>
    <message>
        <source>pulled %1: %2 (%3 bytes) in %4 s, MD5 %5</source>
        <translation>已拉取 %1：%2（%3 字节），用时 %4 秒，MD5 %5</translation>
    </message>
    <message>
        <source>pushed %1: %2 (%3 bytes) in %4 s, MD5 %5</source>
        <translation>已推送 %1：%2（%3 字节），用时 %4 秒，MD5 %5</translation>
    </message>
    <message>
        <source>; the file grew to %1 bytes meanwhile: the first %2 were taken</source>
        <translation>；文件在复制期间变长到 %1 字节：取的是前 %2 字节</translation>
    </message>
    <message>
        <source>pull %1 failed: %2</source>
        <translation>拉取 %1 失败：%2</translation>
    </message>
    <message>
        <source>push %1 failed: %2</source>
        <translation>推送 %1 失败：%2</translation>
    </message>
    <message>
        <source>pull %1 cancelled</source>
        <translation>已取消拉取 %1</translation>
    </message>
    <message>
        <source>push %1 cancelled</source>
        <translation>已取消推送 %1</translation>
    </message>
    <message>
        <source>pull %1 not started</source>
        <translation>未开始拉取 %1</translation>
    </message>
    <message>
        <source>push %1 not started</source>
        <translation>未开始推送 %1</translation>
    </message>
    <message>
        <source>pull %1</source>
        <translation>拉取 %1</translation>
    </message>
    <message>
        <source>push %1</source>
        <translation>推送 %1</translation>
    </message>
    <message>
        <source>starting</source>
        <translation>准备中</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>剩余 %1</translation>
    </message>
</context>
</TS>
