rem Translates a DOS batch file of settings into a Unix shell's: REM and
rem :: comments become "#", SET becomes export with its paths turned
rem round (C:\X becomes /mnt/c/X, ";" becomes ":", %NAME% becomes $NAME),
rem ECHO becomes echo, @ECHO OFF goes, and any other line is kept as it is.
open #1, "in.txt", "r"
open #2, "out.txt", "w"
while not eof(#1)
  line input #1 l$
  u$ = upper$(trim$(l$))
  if u$ = "@ECHO OFF" then
    rem nothing: a shell does not echo
  elseif left$(u$, 2) = "::" then
    print #2 "#" + mid$(ltrim$(l$), 3)
  elseif left$(u$, 4) = "REM " or u$ = "REM" then
    print #2 "#" + mid$(ltrim$(l$), 4)
  elseif left$(u$, 5) = "ECHO " then
    print #2 "echo " + mid$(ltrim$(l$), 6)
  elseif left$(u$, 4) = "SET " and instr(u$, "=") > 5 then
    v$ = mid$(ltrim$(l$), 5)
    p = instr(v$, "=")
    out$ = "export " + trim$(left$(v$, p - 1)) + "="
    v$ = trim$(mid$(v$, p + 1))
    repeat
      p = instr(v$, ";")
      if p > 0 then
        part$ = left$(v$, p - 1)
        v$ = mid$(v$, p + 1)
      else
        part$ = v$
      endif
      if mid$(part$, 2, 1) = ":" then
        part$ = "/mnt/" + lower$(left$(part$, 1)) + mid$(part$, 3)
      endif
      for i = 1 to len(part$)
        if mid$(part$, i, 1) = chr$(92) then
          part$ = left$(part$, i - 1) + "/" + mid$(part$, i + 1)
        endif
      next i
      q = instr(part$, "%")
      while q > 0 and instr(part$, "%", q + 1) > q + 1
        e = instr(part$, "%", q + 1)
        part$ = left$(part$, q - 1) + "$" + mid$(part$, q + 1, e - q - 1) + mid$(part$, e + 1)
        q = instr(part$, "%")
      wend
      out$ = out$ + part$
      if p > 0 then
        out$ = out$ + ":"
      endif
    until p = 0
    print #2 out$
  else
    print #2 l$
  endif
wend
close #1
close #2
