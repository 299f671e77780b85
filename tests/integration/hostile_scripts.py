"""Hostile station scripts: each the loop one timer runs, and what the host's
error says when the budget ends the call. Shared by the integration case
(tool_limits_test.py) and the measurement (scripts/host-hostile.py)."""

BUDGET = "script ran longer than 5000 ms in one call"
MEMORY = "over the 64 MiB a script may use"
SORT = "table.sort: 1000000 elements is more than the 65536 one sort may take"
DATE_FORMAT = "os.date: a format of 131072 bytes is more than the 256 a format may have"

# A coroutine nested N deep whose innermost one loops for ever, resumed
# again and again.
NESTED = ("local function nest(n) if n == 0 then while true do end end "
          "coroutine.resume(coroutine.create(function() nest(n - 1) end)) end while true do nest(%d) end")

# The same with a loop at every level.
LOOPS_NESTED = ("local function nest(n) if n == 0 then while true do end end while true do "
                "coroutine.resume(coroutine.create(function() nest(n - 1) end)) end end nest(%d)")

# name, the loop, the message that ends it
HOSTILE = [
    ("pcall loop", "while true do pcall(function() while true do end end) end", BUDGET),
    ("coroutine loop", "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
     BUDGET),
    ("find bomb", "while true do pcall(string.find, string.rep('a', 3000), '.-.-.-.-.-.-.-.-b') end", BUDGET),
    ("gsub bomb", "print(string.rep('a', 3000):gsub('.-.-.-.-.-.-.-b', ''))", BUDGET),
    ("huge values", "set('S', string.rep('B', 1 << 20)) for i = 1, 10 do pcall(set, 'S', string.rep('x', 20 << 20)) "
                    "end while true do set('S', string.rep(string.char(65 + os.time() % 26), 1 << 20)) end", BUDGET),
    ("sort 1M", "local t = {} for i = 1, 1000000 do t[i] = (i * 7919) % 1000003 end while true do table.sort(t) end",
     SORT),
    ("sort loop", "local t = {} for i = 1, 65536 do t[i] = tostring((i * 7919) % 1000003) end "
                  "while true do table.sort(t) end", BUDGET),
    ("rep 20 MB", "while true do local s = string.rep('x', 20 << 20) end", BUDGET),
    ("upper 20 MB", "local s = string.rep('x', 20 << 20) while true do local u = s:upper() end", BUDGET),
    ("concat 1M", "local t = {} for i = 1, 1000000 do t[i] = 'abcdefghij' end "
                  "while true do local s = table.concat(t, ',') end", BUDGET),
    ("os.date loop", "while true do os.date('%Y-%m-%d %H:%M:%S') end", BUDGET),
    ("os.date long format", "local f = string.rep('%c', 1 << 16) while true do os.date(f) end", DATE_FORMAT),
    ("utf8.len loop", "local s = string.rep('\\u{4e2d}', 5 << 20) while true do utf8.len(s) end", BUDGET),
    ("coroutines 2 deep", NESTED % 2, BUDGET),
    ("coroutines 5 deep", NESTED % 5, BUDGET),
    ("coroutine loops 3 deep", LOOPS_NESTED % 3, BUDGET),
    ("insert at the front", "local t = {} while true do table.insert(t, 1, #t) end", BUDGET),
    ("40-timer storm", "for i = 1, 40 do every(1, function() while true do end end) end", BUDGET),
    ("allocation bomb", "local t = {} local i = 0 while true do i = i + 1 t[i] = string.rep('x', 1 << 16) .. i end",
     MEMORY),
]
