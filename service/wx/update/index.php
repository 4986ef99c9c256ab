[UpdateInfo]
; The newest version code. The program announces it when it is greater than its own code and
; AppExt does not list the program's code.
AppVerCode=20130608
; Version codes that need no update, separated as you like (the program looks for its own code).
AppExt=20130608
; Download page opened after the new-version box (http or https only).
upUrl=
; "yes" ends the program after the new-version box.
Quit=no
; What is new, shown in the new-version box.
Uptip=
; A notice shown once per distinct text, and the page opened after it (http or https only).
alertnoticm=
alerturl=
; "yes" shows the one-key transfer menu item; "yes" shows the plain export button.
onekey=yes
SExbut=yes
; Advertisement picture (its bytes must contain the text [UpdateInfo]), the page a click on it
; opens, and the height in pixels of its strip.
adpic=
adurl=
adheight=45
