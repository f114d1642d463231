rem Aligns the comma-separated columns of in.txt into out.txt: each field
rem trimmed and padded to its column's widest, a number to the right, the
rem columns two spaces apart. Blank lines go.
open #1, "in.txt", "r"
dim cell$(100, 10), count(100), width(10)
rows = 0
while not eof(#1)
  line input #1 l$
  if trim$(l$) <> "" then
    rows = rows + 1
    rest$ = l$
    repeat
      p = instr(rest$, ",")
      if p > 0 then
        f$ = left$(rest$, p - 1)
        rest$ = mid$(rest$, p + 1)
      else
        f$ = rest$
      endif
      count(rows) = count(rows) + 1
      cell$(rows, count(rows)) = trim$(f$)
      if len(trim$(f$)) > width(count(rows)) then
        width(count(rows)) = len(trim$(f$))
      endif
    until p = 0
  endif
wend
close #1
open #2, "out.txt", "w"
for r = 1 to rows
  out$ = ""
  for c = 1 to count(r)
    f$ = cell$(r, c)
    number = f$ <> "" and instr("-0123456789", left$(f$, 1)) > 0
    while len(f$) < width(c)
      if number then
        f$ = " " + f$
      else
        f$ = f$ + " "
      endif
    wend
    if c > 1 then
      out$ = out$ + "  "
    endif
    out$ = out$ + f$
  next c
  print #2 rtrim$(out$)
next r
close #2
