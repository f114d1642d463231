rem A text adventure's command parser: reads the player's commands from
rem in.txt, one a line, and writes the game's answers into out.txt.
rem The hall leads north to the kitchen and east to the cellar.
open #1, "in.txt", "r"
open #2, "out.txt", "w"
room$ = "hall"
lamp$ = "kitchen"
while not eof(#1)
  line input #1 c$
  c$ = upper$(trim$(c$))
  p = instr(c$, " ")
  if p = 0 then
    verb$ = c$
    noun$ = ""
  else
    verb$ = left$(c$, p - 1)
    noun$ = trim$(mid$(c$, p + 1))
  endif
  if left$(noun$, 4) = "THE " then
    noun$ = trim$(mid$(noun$, 5))
  endif
  if len(verb$) = 1 and instr("NSEW", verb$) > 0 then
    noun$ = verb$
    verb$ = "GO"
  endif
  if verb$ = "" then
    a$ = "Pardon?"
  elseif verb$ = "LOOK" then
    a$ = "You are in the " + room$ + "."
    if lamp$ = room$ then
      a$ = a$ + " A lamp lies here."
    endif
  elseif verb$ = "GO" then
    d$ = room$ + " " + left$(noun$, 1)
    to$ = ""
    if d$ = "hall N" then to$ = "kitchen" endif
    if d$ = "kitchen S" or d$ = "cellar W" then to$ = "hall" endif
    if d$ = "hall E" then to$ = "cellar" endif
    a$ = "You can't go that way."
    if to$ <> "" then
      room$ = to$
      a$ = "You go to the " + room$ + "."
    endif
  elseif verb$ = "TAKE" or verb$ = "GET" or verb$ = "DROP" then
    a$ = "I see no " + lower$(noun$) + " here."
    if noun$ = "" then
      a$ = left$(verb$, 1) + lower$(mid$(verb$, 2)) + " what?"
    elseif noun$ = "LAMP" and verb$ = "DROP" and lamp$ = "you" then
      lamp$ = room$
      a$ = "Dropped."
    elseif noun$ = "LAMP" and verb$ <> "DROP" and lamp$ = room$ then
      lamp$ = "you"
      a$ = "Taken."
    endif
  elseif verb$ = "INVENTORY" or verb$ = "I" then
    a$ = "You carry nothing."
    if lamp$ = "you" then a$ = "You carry a lamp." endif
  else
    a$ = "I don't know how to " + lower$(verb$) + "."
  endif
  print #2 "> " + c$
  print #2 a$
wend
close #1
close #2
