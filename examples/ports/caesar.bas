rem A Caesar cipher: the first line of in.txt is the shift; each other line
rem is written into out.txt enciphered, then deciphered again, so that
rem the two show the cipher's round trip. Letters only move; the rest stays.
open #1, "in.txt", "r"
open #2, "out.txt", "w"
line input #1 k$
k = mod(val(k$), 26)
if k < 0 then
  k = k + 26
endif
print #2 "Shift " + str$(k)
while not eof(#1)
  line input #1 s$
  n = k
  gosub shift
  coded$ = t$
  s$ = coded$
  n = 26 - k
  gosub shift
  print #2 coded$ + " <- " + t$
wend
close #1
close #2
end

rem t$ is s$ with every letter moved n places on, from Z back to A.
label shift
t$ = ""
for i = 1 to len(s$)
  c = asc(mid$(s$, i, 1))
  if c >= 65 and c <= 90 then
    c = 65 + mod(c - 65 + n, 26)
  elseif c >= 97 and c <= 122 then
    c = 97 + mod(c - 97 + n, 26)
  endif
  t$ = t$ + chr$(c)
next i
return
