<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>TFaddbiaodian</name>
    <message>
        <source>新增延时符号</source>
        <translation>Add Pause Symbol</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>符号</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>延时毫秒</source>
        <translation>Pause (ms)</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>TFadddraft</name>
    <message>
        <source>文稿列表编辑</source>
        <translation>Edit Drafts</translation>
    </message>
    <message>
        <source>文稿列表</source>
        <translation>Drafts</translation>
    </message>
    <message>
        <source>直接修改或点右键删除</source>
        <translation>Edit in place or right-click to delete</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>主题内容</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>&amp;A.增加记录</source>
        <translation>&amp;Add Draft</translation>
    </message>
    <message>
        <source>导入文件</source>
        <translation>Import File</translation>
    </message>
    <message>
        <source>&amp;S.保存稿件</source>
        <translation>&amp;Save Draft</translation>
    </message>
    <message>
        <source>保存当前文件</source>
        <translation>Save Current File</translation>
    </message>
    <message>
        <source>退        出</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>文稿内容</source>
        <translation>Draft Text</translation>
    </message>
    <message>
        <source>删除记录</source>
        <translation>Delete Draft</translation>
    </message>
    <message>
        <source>复制(C)  CTRL+C</source>
        <translation>Copy (C)  Ctrl+C</translation>
    </message>
    <message>
        <source>粘贴(V) CTRL+V</source>
        <translation>Paste (V)  Ctrl+V</translation>
    </message>
    <message>
        <source>全选(A) CTRL+A</source>
        <translation>Select All (A)  Ctrl+A</translation>
    </message>
    <message>
        <source>插入延时符号</source>
        <translation>Insert Pause Symbol</translation>
    </message>
    <message>
        <source>插入语速</source>
        <translation>Insert Rate</translation>
    </message>
    <message>
        <source>[角色1]</source>
        <translation>[Role 1]</translation>
    </message>
    <message>
        <source>[角色2]</source>
        <translation>[Role 2]</translation>
    </message>
    <message>
        <source>[角色3]</source>
        <translation>[Role 3]</translation>
    </message>
    <message>
        <source>[角色4]</source>
        <translation>[Role 4]</translation>
    </message>
    <message>
        <source>[角色5]</source>
        <translation>[Role 5]</translation>
    </message>
    <message>
        <source>[角色6]</source>
        <translation>[Role 6]</translation>
    </message>
</context>
<context>
    <name>TFdelaytime</name>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>停顿及延时设置</source>
        <translation>Pauses and Delays</translation>
    </message>
    <message>
        <source>停顿符号表</source>
        <translation>Pause symbols</translation>
    </message>
    <message>
        <source>注意：句中出现表格中的符号，便会停顿。可以设置停顿毫秒数。符号&quot;.&quot;没有在表格中会读&quot;点&quot;，在表格中则会停顿。可在表格中点右键新增或删除。</source>
        <translation>Note: a symbol from this table in a sentence makes the voice pause, for the milliseconds set here. A &quot;.&quot; that is not in the table is read aloud as &quot;dot&quot;; in the table it pauses. Right-click the table to add or delete a symbol.</translation>
    </message>
    <message>
        <source>&quot;※&quot; 符号延时毫秒数  </source>
        <translation>Delay of the &quot;※&quot; symbol (ms)</translation>
    </message>
    <message>
        <source>注意：句中出现该符号，便会延迟。1毫秒=1/1000秒。 </source>
        <translation>Note: this symbol in a sentence delays the reading. 1 ms = 1/1000 s.</translation>
    </message>
    <message>
        <source>保存停顿及延时设置</source>
        <translation>Save the pauses and delays</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>导出音频格式</source>
        <translation>Export Format</translation>
    </message>
    <message>
        <source>选择导出音频格式：</source>
        <translation>Audio format of exported files:</translation>
    </message>
    <message>
        <source>使用默认值</source>
        <translation>Use Default</translation>
    </message>
    <message>
        <source>保存导出音频格式</source>
        <translation>Save the export format</translation>
    </message>
    <message>
        <source>快捷键设置</source>
        <translation>Hotkeys</translation>
    </message>
    <message>
        <source>是否设置F7 (从最前面朗读)</source>
        <translation>Use F7 (read from the beginning)</translation>
    </message>
    <message>
        <source>是否设置F9 (全文循环朗读)</source>
        <translation>Use F9 (loop the whole text)</translation>
    </message>
    <message>
        <source>是否设置F11 (停止朗读)</source>
        <translation>Use F11 (stop reading)</translation>
    </message>
    <message>
        <source>是否设置F5 (播放或停止音乐)</source>
        <translation>Use F5 (play or stop the music)</translation>
    </message>
    <message>
        <source>保存快捷键设置</source>
        <translation>Save the hotkeys</translation>
    </message>
    <message>
        <source>整点报时</source>
        <translation>Hourly Announcement</translation>
    </message>
    <message>
        <source>整点报时列表</source>
        <translation>Announcement times</translation>
    </message>
    <message>
        <source>保存整点报时</source>
        <translation>Save the announcement times</translation>
    </message>
    <message>
        <source>朗读角色设置</source>
        <translation>Reading Roles</translation>
    </message>
    <message>
        <source>角色1</source>
        <translation>Role 1</translation>
    </message>
    <message>
        <source>角色2</source>
        <translation>Role 2</translation>
    </message>
    <message>
        <source>角色3</source>
        <translation>Role 3</translation>
    </message>
    <message>
        <source>角色4</source>
        <translation>Role 4</translation>
    </message>
    <message>
        <source>角色5</source>
        <translation>Role 5</translation>
    </message>
    <message>
        <source>角色6</source>
        <translation>Role 6</translation>
    </message>
    <message>
        <source>        设置角色朗读后，在文字输入框点右键插入角色，在角色后面的文字将会按角色设置的语音库朗读。同一个广告语可以多个角色语音混合朗读，也可以中英文混合朗读。</source>
        <translation>Once the roles are set, right-click in the editor to insert a role: the text after it is read with that role&apos;s voice. One announcement can mix several roles&apos; voices, and Chinese with English.</translation>
    </message>
    <message>
        <source>保存朗读角色设置</source>
        <translation>Save the reading roles</translation>
    </message>
    <message>
        <source>界面语言(&amp;L)：</source>
        <translation>Interface &amp;language:</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>As the desktop</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>TFinsertrate</name>
    <message>
        <source>插入语速</source>
        <translation>Insert Rate</translation>
    </message>
    <message>
        <source>选择语速</source>
        <translation>Choose the rate</translation>
    </message>
    <message>
        <source>拖动改变语速</source>
        <translation>Drag to change the rate</translation>
    </message>
    <message>
        <source>0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TFplayout</name>
    <message>
        <source>定时播放</source>
        <translation>Scheduled Playout</translation>
    </message>
    <message>
        <source>播放项目</source>
        <translation>Items</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>On</translation>
    </message>
    <message>
        <source>名称</source>
        <translation type="unfinished">Name</translation>
    </message>
    <message>
        <source>播放内容</source>
        <translation>Plays</translation>
    </message>
    <message>
        <source>播放时间</source>
        <translation>Times</translation>
    </message>
    <message>
        <source>星期</source>
        <translation>Days</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Dates</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>播放内容：</source>
        <translation>Plays:</translation>
    </message>
    <message>
        <source>草稿</source>
        <translation>Draft</translation>
    </message>
    <message>
        <source>文本文件</source>
        <translation>Text file</translation>
    </message>
    <message>
        <source>整点报时</source>
        <translation type="unfinished">Hourly Announcement</translation>
    </message>
    <message>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择文本文件</source>
        <translation>Choose a text file</translation>
    </message>
    <message>
        <source>指定时间：</source>
        <translation>At times:</translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>播放时间列表</source>
        <translation>Times list</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>每隔：</source>
        <translation>Every:</translation>
    </message>
    <message>
        <source> 分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <source>间隔分钟</source>
        <translation>Minutes between</translation>
    </message>
    <message>
        <source>从</source>
        <translation>from</translation>
    </message>
    <message>
        <source>HH:mm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>星期：</source>
        <translation>Days:</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>星期日</source>
        <translation>Sun</translation>
    </message>
    <message>
        <source>日期：</source>
        <translation>Dates:</translation>
    </message>
    <message>
        <source>开始日期</source>
        <translation>From</translation>
    </message>
    <message>
        <source>yyyy-MM-dd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束日期</source>
        <translation>Until</translation>
    </message>
    <message>
        <source>语音：</source>
        <translation>Voice:</translation>
    </message>
    <message>
        <source>角色：</source>
        <translation>Role:</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>角色1</source>
        <translation type="unfinished">Role 1</translation>
    </message>
    <message>
        <source>角色2</source>
        <translation type="unfinished">Role 2</translation>
    </message>
    <message>
        <source>角色3</source>
        <translation type="unfinished">Role 3</translation>
    </message>
    <message>
        <source>角色4</source>
        <translation type="unfinished">Role 4</translation>
    </message>
    <message>
        <source>角色5</source>
        <translation type="unfinished">Role 5</translation>
    </message>
    <message>
        <source>角色6</source>
        <translation type="unfinished">Role 6</translation>
    </message>
    <message>
        <source>语速：</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>语速</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>重复：</source>
        <translation>Repeat:</translation>
    </message>
    <message>
        <source> 次</source>
        <translation> times</translation>
    </message>
    <message>
        <source>间隔：</source>
        <translation>Pause:</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>方式：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>插播（朗读在本句后停下，播完后接着读）</source>
        <translation>Interrupt (the reading stops after its sentence and goes on afterwards)</translation>
    </message>
    <message>
        <source>排队（朗读结束后再播）</source>
        <translation>Wait (plays when the reading has ended)</translation>
    </message>
    <message>
        <source>新建</source>
        <translation type="unfinished">New</translation>
    </message>
    <message>
        <source>保存</source>
        <translation type="unfinished">Save</translation>
    </message>
    <message>
        <source>立即播放</source>
        <translation>Play Now</translation>
    </message>
    <message>
        <source>播放记录</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>全部</source>
        <translation type="unfinished">All</translation>
    </message>
    <message>
        <source>计划时间</source>
        <translation>Planned</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>Ended</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>无人值守</source>
        <translation>Unattended</translation>
    </message>
    <message>
        <source>登录时启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>启动时最小化到托盘</source>
        <translation>Start minimised to the tray</translation>
    </message>
    <message>
        <source>播音时和今天还有定时播放或报时时，不让电脑休眠或关闭屏幕（保持唤醒）</source>
        <translation>Keep the computer awake (no suspend, no blank screen) while something plays or an item or announcement is still due today</translation>
    </message>
    <message>
        <source>错过的时间在多少秒以内仍然播放：</source>
        <translation>A missed time still plays when late by at most:</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished">Close</translation>
    </message>
</context>
<context>
    <name>TFrecunit1</name>
    <message>
        <source>录音程序(录制电脑发的声音)</source>
        <translation>Recorder (records the computer&apos;s own sound)</translation>
    </message>
    <message>
        <source>电脑录音</source>
        <translation>Computer Sound</translation>
    </message>
    <message>
        <source>录音输入</source>
        <translation>Recording input</translation>
    </message>
    <message>
        <source>录音音量</source>
        <translation>Recording volume</translation>
    </message>
    <message>
        <source>(录音音量：100)</source>
        <translation>(Recording volume: 100)</translation>
    </message>
    <message>
        <source>录音</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>朗读、录音    </source>
        <translation>Read and Record</translation>
    </message>
    <message>
        <source>音乐、朗读、录音  </source>
        <translation>Music, Read and Record</translation>
    </message>
    <message>
        <source>播放录音  </source>
        <translation>Play Recording</translation>
    </message>
    <message>
        <source>停止录音  </source>
        <translation>Stop Recording</translation>
    </message>
    <message>
        <source>文件位置：</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>不用录音：按朗读时的停顿、角色和语速，加上背景音乐，直接生成声音文件</source>
        <translation>No recording needed: makes the sound file directly, with the pauses, roles and rate of the reading and the background music</translation>
    </message>
    <message>
        <source>快速生成带背景音乐的文件</source>
        <translation>Quick File with Background Music</translation>
    </message>
    <message>
        <source>录音说明</source>
        <translation>About recording</translation>
    </message>
    <message>
        <source>录音：指录制电脑发出的声音。
朗读、录音：指Lumora先朗读随后录制
声音。
音乐、朗读、录音：指先播放音乐背景，然
后朗读，最后录音。</source>
        <translation>Record: records the sound the computer plays.
Read and Record: Lumora starts reading,
then records the sound.
Music, Read and Record: plays the background
music first, then reads, then records.</translation>
    </message>
    <message>
        <source>查看录音设置帮助     </source>
        <translation>Help on recording settings</translation>
    </message>
</context>
<context>
    <name>TFtelltime</name>
    <message>
        <source>报时时间</source>
        <translation>Announcement Time</translation>
    </message>
    <message>
        <source>时间：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>HH:mm:ss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>播放内容：</source>
        <translation>Content:</translation>
    </message>
    <message>
        <source>空着则报“现在是北京时间……”</source>
        <translation>Empty: the time is announced</translation>
    </message>
    <message>
        <source>报时</source>
        <translation>Announce</translation>
    </message>
</context>
<context>
    <name>Tf_sch</name>
    <message>
        <source>计划任务</source>
        <translation>Scheduled Task</translation>
    </message>
    <message>
        <source>任务时间：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>HH:mm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止朗读</source>
        <translation>Stop reading</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Shut down</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Tf_shutprompt</name>
    <message>
        <source>关机提醒</source>
        <translation>Shutdown Warning</translation>
    </message>
    <message>
        <source>警告:</source>
        <translation>Warning:</translation>
    </message>
    <message>
        <source>请保存自己的资料，以免丢失!</source>
        <translation>Please save your work so that nothing is lost!</translation>
    </message>
    <message>
        <source>确 定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消关机</source>
        <translation>Cancel the shutdown</translation>
    </message>
</context>
<context>
    <name>Tf_speaker</name>
    <message>
        <source>Lumora(专业版)</source>
        <translation>Lumora (Professional)</translation>
    </message>
    <message>
        <source>文章内容</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>文稿列表</source>
        <translation>Drafts</translation>
    </message>
    <message>
        <source>空格、回车、双击或右键进行选择</source>
        <translation>Space, Enter, double-click or right-click to choose</translation>
    </message>
    <message>
        <source>循环次数</source>
        <translation>Passes</translation>
    </message>
    <message>
        <source>间隔秒数</source>
        <translation>Pause (s)</translation>
    </message>
    <message>
        <source>设为默认</source>
        <translation>Set as Default</translation>
    </message>
    <message>
        <source>显示表格</source>
        <translation>Show grid</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>朗读选项</source>
        <translation>Reading Options</translation>
    </message>
    <message>
        <source>语音库（发音人）:</source>
        <translation>Voice:</translation>
    </message>
    <message>
        <source>语速:</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>音量:</source>
        <translation>Volume:</translation>
    </message>
    <message>
        <source>100</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>历史打开文件</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>双击或右键打开</source>
        <translation>Double-click or right-click to open</translation>
    </message>
    <message>
        <source>MP3背景音乐播放</source>
        <translation>Background Music</translation>
    </message>
    <message>
        <source>背景音乐列表</source>
        <translation>Background music</translation>
    </message>
    <message>
        <source>双击进行播放</source>
        <translation>Double-click to play</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>上一首</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>选择背景音乐目录</source>
        <translation>Choose the music folder</translation>
    </message>
    <message>
        <source> 00 / 00 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>音乐音量:</source>
        <translation>Music volume:</translation>
    </message>
    <message>
        <source>背景音量</source>
        <translation>Background volume</translation>
    </message>
    <message>
        <source>朗读时音量:</source>
        <translation>While reading:</translation>
    </message>
    <message>
        <source>朗读时背景音量</source>
        <translation>Background volume while reading</translation>
    </message>
    <message>
        <source>播放顺序</source>
        <translation>Play order</translation>
    </message>
    <message>
        <source>顺序播放</source>
        <translation>In order</translation>
    </message>
    <message>
        <source>随机播放</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>查找与替换</source>
        <translation>Find and Replace</translation>
    </message>
    <message>
        <source>展开查找与替换</source>
        <translation>Show Find and Replace</translation>
    </message>
    <message>
        <source>收起查找与替换</source>
        <translation>Hide Find and Replace</translation>
    </message>
    <message>
        <source>查找内容</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>替换为  </source>
        <translation>Replace with</translation>
    </message>
    <message>
        <source>从顶部开始</source>
        <translation>From the top</translation>
    </message>
    <message>
        <source>向上查找</source>
        <translation>Search backwards</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>替换以下</source>
        <translation>Replace Next</translation>
    </message>
    <message>
        <source>提示音</source>
        <translation>Chime</translation>
    </message>
    <message>
        <source>Yue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>插入朗读角色</source>
        <translation>Insert Reading Role</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>设置(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>导入文章</source>
        <translation>Import Text</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>输出MP3声音文件</source>
        <translation>Export an MP3 File</translation>
    </message>
    <message>
        <source>输出带音乐背景的MP3文件</source>
        <translation>Export an MP3 File with Background Music</translation>
    </message>
    <message>
        <source>从最面开始朗读</source>
        <translation>Read from the Beginning</translation>
    </message>
    <message>
        <source>当前位置朗读</source>
        <translation>Read from the Caret</translation>
    </message>
    <message>
        <source>全文循环朗读</source>
        <translation>Loop the Whole Text</translation>
    </message>
    <message>
        <source>选择范围循环朗读</source>
        <translation>Loop the Selection</translation>
    </message>
    <message>
        <source>移到文章最前面</source>
        <translation>Go to the Beginning</translation>
    </message>
    <message>
        <source>移到文章最后面</source>
        <translation>Go to the End</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>插入日期时间</source>
        <translation>Insert Date and Time</translation>
    </message>
    <message>
        <source>定时任务</source>
        <translation>Scheduled Task</translation>
    </message>
    <message>
        <source>显示或关闭面板</source>
        <translation>Show or Hide the Panel</translation>
    </message>
    <message>
        <source>新建  (&amp;N)</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>打开  (&amp;O)</source>
        <translation>&amp;Open…</translation>
    </message>
    <message>
        <source>保存  (&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>另存为(&amp;A)</source>
        <translation>Save &amp;As…</translation>
    </message>
    <message>
        <source>导出声音文件 (&amp;W)</source>
        <translation>Export Sound File (&amp;W)…</translation>
    </message>
    <message>
        <source>导出选择范围 (&amp;F)</source>
        <translation>Export Selection (&amp;F)…</translation>
    </message>
    <message>
        <source>快速生成带背景音乐的文件 (&amp;B)</source>
        <translation>Quick File with &amp;Background Music</translation>
    </message>
    <message>
        <source>按朗读时的停顿、角色和语速，加上背景音乐，直接生成声音文件</source>
        <translation>Makes the sound file directly, with the pauses, roles and rate of the reading and the background music</translation>
    </message>
    <message>
        <source>退出 (&amp;C)</source>
        <translation>Quit (&amp;C)</translation>
    </message>
    <message>
        <source>复制 (&amp;C)  Ctrl+C</source>
        <translation>&amp;Copy  Ctrl+C</translation>
    </message>
    <message>
        <source>粘贴 (&amp;V)  Ctrl+V</source>
        <translation>Paste (&amp;V)  Ctrl+V</translation>
    </message>
    <message>
        <source>剪切 (&amp;X)  Ctrl+X</source>
        <translation>Cut (&amp;X)  Ctrl+X</translation>
    </message>
    <message>
        <source>撤销 (&amp;Z)  Ctrl+Z</source>
        <translation>Undo (&amp;Z)  Ctrl+Z</translation>
    </message>
    <message>
        <source>全选 (&amp;A)  Ctrl+A </source>
        <translation>Select &amp;All  Ctrl+A</translation>
    </message>
    <message>
        <source>重做 (&amp;Y)</source>
        <translation>Redo (&amp;Y)</translation>
    </message>
    <message>
        <source>查找与替换 (&amp;F)</source>
        <translation>&amp;Find and Replace</translation>
    </message>
    <message>
        <source>记录书签位置     (&amp;B) </source>
        <translation>Set &amp;Bookmark</translation>
    </message>
    <message>
        <source>正文字体   (&amp;F)</source>
        <translation>Text &amp;Font…</translation>
    </message>
    <message>
        <source>正文背景色 (&amp;B)</source>
        <translation>Text &amp;Background Colour…</translation>
    </message>
    <message>
        <source>左对齐     (&amp;L)</source>
        <translation>Align &amp;Left</translation>
    </message>
    <message>
        <source>居中       (&amp;C)</source>
        <translation>&amp;Centre</translation>
    </message>
    <message>
        <source>右对齐     (&amp;R)</source>
        <translation>Align &amp;Right</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>语音信息</source>
        <translation>Voice Information</translation>
    </message>
    <message>
        <source>角色1</source>
        <translation>Role 1</translation>
    </message>
    <message>
        <source>角色2</source>
        <translation>Role 2</translation>
    </message>
    <message>
        <source>角色3</source>
        <translation>Role 3</translation>
    </message>
    <message>
        <source>角色4</source>
        <translation>Role 4</translation>
    </message>
    <message>
        <source>角色5</source>
        <translation>Role 5</translation>
    </message>
    <message>
        <source>角色6</source>
        <translation>Role 6</translation>
    </message>
    <message>
        <source>从此处朗读    (&amp;M)</source>
        <translation>Read fro&amp;m Here</translation>
    </message>
    <message>
        <source>从上次位置朗读(&amp;R)</source>
        <translation>&amp;Resume from the Last Position</translation>
    </message>
    <message>
        <source>朗读当前行    (&amp;L)</source>
        <translation>Read This &amp;Line</translation>
    </message>
    <message>
        <source>朗读所选范围  (&amp;S)</source>
        <translation>Read the &amp;Selection</translation>
    </message>
    <message>
        <source>全文循环朗读  (&amp;T)</source>
        <translation>Loop the Whole &amp;Text</translation>
    </message>
    <message>
        <source>范围循环朗读  (&amp;W)</source>
        <translation>Loop the Selection (&amp;W)</translation>
    </message>
    <message>
        <source>记录书签位置  (&amp;B)</source>
        <translation>Set &amp;Bookmark</translation>
    </message>
    <message>
        <source>全选 (&amp;A)  Ctrl+A</source>
        <translation>Select &amp;All  Ctrl+A</translation>
    </message>
    <message>
        <source>插入延时符号  (&amp;Y)</source>
        <translation>Insert Pause S&amp;ymbol</translation>
    </message>
    <message>
        <source>插入语速</source>
        <translation>Insert Rate</translation>
    </message>
    <message>
        <source>显示Lumora (&amp;S)</source>
        <translation>&amp;Show Lumora</translation>
    </message>
    <message>
        <source>隐藏Lumora (&amp;H)</source>
        <translation>&amp;Hide Lumora</translation>
    </message>
    <message>
        <source>退出  (&amp;C)</source>
        <translation>Quit (&amp;C)</translation>
    </message>
    <message>
        <source>打开 (&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>删除记录 (&amp;D)</source>
        <translation>&amp;Delete Draft</translation>
    </message>
    <message>
        <source>修改列表</source>
        <translation>Edit the List</translation>
    </message>
    <message>
        <source>打开播放内容</source>
        <translation>Open What Is Playing</translation>
    </message>
    <message>
        <source>定时播放</source>
        <translation>Scheduled Playout</translation>
    </message>
</context>
<context>
    <name>Tfdateformat</name>
    <message>
        <source>选择动态日期时间格式</source>
        <translation>Choose the Date and Time Format</translation>
    </message>
    <message>
        <source>输入%Date%系统会读出当前时间</source>
        <translation>Type %Date% and the current time is read there</translation>
    </message>
    <message>
        <source>color: blue;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择日期格式</source>
        <translation>Date format</translation>
    </message>
    <message>
        <source>1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设为默认</source>
        <translation>Set as Default</translation>
    </message>
    <message>
        <source>&amp;I.插       入</source>
        <translation>&amp;Insert</translation>
    </message>
    <message>
        <source>&amp;E.退       出</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>&amp;S.选       择</source>
        <translation>&amp;Select</translation>
    </message>
</context>
</TS>
