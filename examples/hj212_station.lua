-- An HJ 212-2017 station, written only with what a panel script has: the
-- driver's device commands through cmd(), host variables through get() and
-- set(), timers and the clock. A station file includes this one and calls
-- station{...} with its system code, pollutant factors and treatment
-- devices (see wastewater.lua and fluegas.lua).
--
-- Host variables the project declares (all but the factors' are named here):
--   Frame, Left, QueueSize, Val, Found, Cp      receiving (GetData, GetValue)
--   Seg, SendOk, RtdTemplate, RtdCp, StationTime  sending (MakeProtocol, Send)
--   Pw, Mn                                      the station's password (1072 changes it) and number
--   CfgRtdInterval (s, 30..3600), CfgMinInterval (min, 1 2 3 4 5 6 10 12 15 20 30),
--   CfgOverTime (s, 1..99), CfgReCount (1..99)  settings the platform may change
-- GetValue resolves its key argument like any input: a key such as
-- "RtdInterval" stays a literal only while no host variable has that name,
-- hence the Cfg prefix.
--   MinuteSeconds                               the time scale: how many seconds a minute
--                                               of station time lasts (60 on a station)
--
-- Time scale: with MinuteSeconds below 60 everything the station counts in
-- station time runs 60/MinuteSeconds times faster: the real-time interval,
-- the minute interval, the hour and the day, and the time a Cou integrates
-- (the real time between ticks, scaled, so a Cou still sums a whole
-- minute's flow). The clock (DataTime, QN) is not scaled, and neither are
-- OverTime and the retries, which wait for the network. The demo and the
-- tests shorten time this way, so every interval they ask for stays within
-- the standard's ranges.
--
-- station{...} options:
--   st, name, factors, devices (treatment devices, "SB1" ...)
--   cou_scale      kg per (concentration unit x m3) of a pollutant's Cou
--   flow_to_m3     m3 per (flow unit x s): 0.001 for L/s, 1 for m3/s
--   reference_o2   the reference O2 (%) of a boiler or furnace: the factors
--                  marked zs = true also send their values converted to it
--                  (ZsRtd, ZsAvg, ZsMin, ZsMax), from the O2 of the factor
--                  marked o2 = true
--   history_qn     "request" (default): history packets carry the request's
--                  QN; "own": each packet a QN of its own and asks for a
--                  9014, sent again like an upload when none comes
--   protocol       "2017" (default) or "2025": HJ 212-2025's flags, command
--                  set, activation, heartbeat and keys, in
--                  hj212_station_2025.lua, which a 2025 station includes
--                  instead of this file (it includes this one); its header
--                  says how RF, packets, activation and keys work

local S = {}             -- the station's configuration
local offset = 0         -- seconds the platform's time setting moved our clock
local rtd_on, status_on = true, false
local pending = {}       -- our frames waiting for their 9014/9013, by QN
local pending_count = 0
local MAX_PENDING = 100
local started_at         -- station time of the start, for 2081
local clock_set          -- takes a time setting (1012): station() puts it in

-- What the protocol version decides; hj212_station_2025.lua puts in its own.
--   flag           Flag of answers, of uploads asking for an answer, of
--                  packets under a request's QN, of packets each answered
--   request_flags  the Flag texts a request may carry (QnRtn 6 otherwise)
--   quiet          no data uploads while true (a 2025 station without MN)
--   upload, history, start, tick, given_up, answer_seen, after_rtd: replace or extend
--                  the library's own steps when set
local V = {
  flag = {answer = 4, upload = 5, packets = 6, packets_answered = 7},
  request_flags = {["4"] = true, ["5"] = true},
  quiet = false,
}

-- ---------------------------------------------------------------- clock

local function station_ms() return now_ms() + math.floor(offset * 1000) end
local function time_text(seconds) return os.date("%Y%m%d%H%M%S", seconds) end
local function station_time_text() return time_text(station_ms() // 1000) end

-- How many times faster than real time station periods run (a minute of
-- at least 1 s).
local function minute_seconds() return math.max(1, math.floor(get("MinuteSeconds") or 60)) end
local function scale() return 60 / minute_seconds() end

-- QN: yyyyMMddHHmmsszzz of the station's clock as it reads now, after a
-- time setting too (forwards or back). One QN is never used twice: a QN
-- still remembered (the last 1000) moves on by a millisecond.
local issued, issued_order, ISSUED_KEPT = {}, {}, 1000
local last_qn_ms = 0
local function next_qn()
  local ms = station_ms()
  if ms <= last_qn_ms and ms > last_qn_ms - 1000 then ms = last_qn_ms + 1 end
  local qn
  repeat
    qn = time_text(ms // 1000) .. string.format("%03d", ms % 1000)
    ms = ms + 1
  until not issued[qn]
  last_qn_ms = ms - 1
  issued[qn] = true
  issued_order[#issued_order + 1] = qn
  if #issued_order > ISSUED_KEPT then issued[table.remove(issued_order, 1)] = nil end
  return qn
end

-- The fields of a "yyyyMMddHHmmss" time, each within its range, or nil.
local function time_fields(text)
  if type(text) ~= "string" then return nil end
  local y, mo, d, h, mi, s = text:match("^(%d%d%d%d)(%d%d)(%d%d)(%d%d)(%d%d)(%d%d)$")
  if not y then return nil end
  mo, d, h, mi, s = tonumber(mo), tonumber(d), tonumber(h), tonumber(mi), tonumber(s)
  if mo < 1 or mo > 12 or d < 1 or d > 31 or h > 23 or mi > 59 or s > 59 then return nil end
  return {year = tonumber(y), month = mo, day = d, hour = h, min = mi, sec = s}
end

-- Whether text is such a time. History ranges compare as text, so a range
-- may end past what the panel's clock can count (a 32-bit clock ends in
-- 2038): that is still a range.
local function is_time_text(text) return time_fields(text) ~= nil end

-- "yyyyMMddHHmmss" as seconds of the local clock, or nil, also for a time
-- the clock cannot hold (os.time raises an error then, which must not stop
-- the station).
local function parse_time(text)
  local fields = time_fields(text)
  if not fields then return nil end
  local ok, seconds = pcall(os.time, fields)
  return ok and seconds or nil
end

-- ---------------------------------------------------------------- numbers

-- A value in a data format such as "N5.2": its decimals, fixed.
local function decimals_of(format) return tonumber((format or ""):match("%.(%d+)$")) or 0 end
local function fixed(v, decimals) return string.format("%." .. decimals .. "f", v) end

-- A Cou: the factor's decimals, more (up to 6) where a small amount in kg
-- would otherwise lose its first three digits.
local function cou_text(v, decimals)
  local d = decimals
  while d < 6 and v ~= 0 and math.abs(v) < 10 ^ (2 - d) do d = d + 1 end
  return fixed(v, d)
end

-- ---------------------------------------------------------------- device commands

-- One item of a received text (GetValue), or nil when it is not there.
local function field(source, key)
  cmd("GetValue(" .. source .. "," .. key .. ",Val,Found)")
  if get("Found") == 0 then return get("Val") end
  return nil
end

local function send(segment)
  set("Seg", segment)
  cmd("Send(Seg,SendOk)")
  return get("SendOk") == 0
end

-- rf: the data are sent again (RF=1 right after Flag; 2025 only).
local function header(qn, st, cn, flag, rf)
  return "QN=" .. qn .. ";ST=" .. st .. ";CN=" .. cn .. ";PW=" .. get("Pw") .. ";MN=" .. get("Mn") .. ";Flag=" ..
         flag .. (rf and ";RF=1" or "")
end

-- Answers to a request carry its QN; 9011, 9012 and 9013 go under ST=91.
local function answer(qn, cn, cp) send(header(qn, "91", cn, V.flag.answer) .. ";CP=&&" .. cp .. "&&") end
local function data_reply(qn, cn, cp) send(header(qn, S.st, cn, V.flag.answer) .. ";CP=&&" .. cp .. "&&") end

-- A frame of our own that asks for an answer (9014 to an upload, 9013 to a
-- notification) is sent again, same QN, until one comes or the retry count
-- is spent. `extra` goes with it (what it carries, what to do once
-- answered: on_answer).
local function send_awaiting(qn, segment, extra)
  send(segment)
  if pending_count >= MAX_PENDING then return end
  local p = {segment = segment, sends = 1, due = now_ms() + get("CfgOverTime") * 1000}
  for k, v in pairs(extra or {}) do p[k] = v end
  pending[qn] = p
  pending_count = pending_count + 1
end

local function upload(cn, cp)
  if V.upload then return V.upload(cn, cp) end
  local qn = next_qn()
  send_awaiting(qn, header(qn, S.st, cn, V.flag.upload) .. ";CP=&&" .. cp .. "&&")
end

-- The frame waiting under qn, no longer waiting; nil when there was none.
local function forget(qn)
  local p = qn and pending[qn]
  if p then
    pending[qn] = nil
    pending_count = pending_count - 1
  end
  return p
end

local function answered(qn)
  local p = forget(qn)
  if p and p.on_answer then p.on_answer() end
  if V.answer_seen then V.answer_seen() end
end

local function resend_unanswered()
  local now = now_ms()
  for qn, p in pairs(pending) do
    if now >= p.due then
      if p.sends > get("CfgReCount") then
        print("no answer to " .. qn .. " after " .. p.sends .. " sends; given up")
        forget(qn)
        if V.given_up then V.given_up(p) end
      else
        p.sends = p.sends + 1
        p.due = now + get("CfgOverTime") * 1000
        send(p.segment)
      end
    end
  end
end

-- ---------------------------------------------------------------- measurements

local function factor(code)
  for _, f in ipairs(S.factors) do
    if f.code == code then return f end
  end
  return nil
end

-- A data flag of table 8: N normal, C while calibrating, M while cleaning.
local function flag_of(f)
  if f.flag_until and station_ms() < f.flag_until then return f.flag end
  return "N"
end

-- A concentration converted to the station's reference O2 (the
-- reference_o2 of a boiler or furnace): measured x (21 - reference) /
-- (21 - measured O2). Within a point of 21 % the stack carries air, not
-- flue gas, and the factor would grow without bound: no converted value.
local O2_AIR_MARGIN = 1
local function converted(f)
  if not f.zs then return nil end
  local o2 = get(S.o2_factor.var)
  if type(o2) ~= "number" or o2 ~= o2 or 21 - o2 < O2_AIR_MARGIN then return nil end
  return get(f.var) * (21 - S.reference_o2) / (21 - o2)
end

-- Real-time data: the template carries each value as its data format
-- prints it, and MakeProtocol fills in the sampling time.
local function rtd_cp()
  local template = {"DataTime=StationTime"}
  for _, f in ipairs(S.factors) do
    local z = converted(f)
    template[#template + 1] = f.code .. "-Rtd=" .. fixed(get(f.var), f.decimals) ..
                              (z and "," .. f.code .. "-ZsRtd=" .. fixed(z, f.decimals) or "") .. "," .. f.code ..
                              "-Flag=" .. flag_of(f)
  end
  set("RtdTemplate", table.concat(template, ";"))
  set("StationTime", station_time_text())
  cmd("MakeProtocol(RtdTemplate,RtdCp)")
  return get("RtdCp")
end

-- Running state of the treatment devices (SBxxx-RS: 1 running).
local function status_cp()
  local items = {"DataTime=" .. station_time_text()}
  for _, d in ipairs(S.devices) do items[#items + 1] = d .. "-RS=1" end
  return table.concat(items, ";")
end

-- Running statistics of one period (minute, hour or day). Avg is the mean
-- over the time the period ran (each value weighted by the real time it
-- held, as Cou is), so that a flow's Cou is its Avg times the period; Min
-- and Max cover the samples and the values between them; the converted
-- values likewise. Cou: a minute's flow from the time it ran (flow x
-- time), a pollutant's its Avg times that volume; an hour's the sum of its
-- minutes', a day's the sum of its hours'.
local function new_period()
  local p = {count = 0, seconds = 0, factors = {}}
  for _, f in ipairs(S.factors) do
    p.factors[f.code] = {sum = 0, timed = 0, min = math.huge, max = -math.huge, cou = 0, zs_sum = 0, zs_count = 0,
                         zs_timed = 0, zs_seconds = 0, zs_min = math.huge, zs_max = -math.huge}
  end
  return p
end

local function add_sample(p)
  p.count = p.count + 1
  for _, f in ipairs(S.factors) do
    local v = get(f.var)
    local a = p.factors[f.code]
    a.sum, a.min, a.max = a.sum + v, math.min(a.min, v), math.max(a.max, v)
    local z = converted(f)
    if z then
      a.zs_sum, a.zs_count = a.zs_sum + z, a.zs_count + 1
      a.zs_min, a.zs_max = math.min(a.zs_min, z), math.max(a.zs_max, z)
    end
  end
end

-- Station seconds that passed at the present values: the period's running
-- time and, with_cou, what was discharged in them.
local function add_time(p, seconds, with_cou)
  p.seconds = p.seconds + seconds
  for _, f in ipairs(S.factors) do
    local v = get(f.var)
    local a = p.factors[f.code]
    a.timed, a.min, a.max = a.timed + v * seconds, math.min(a.min, v), math.max(a.max, v)
    local z = converted(f)
    if z then
      a.zs_timed, a.zs_seconds = a.zs_timed + z * seconds, a.zs_seconds + seconds
      a.zs_min, a.zs_max = math.min(a.zs_min, z), math.max(a.zs_max, z)
    end
  end
  if not with_cou then return end
  -- The flow's volume here; a pollutant's amount when the period closes,
  -- from its Avg and that volume (see period_cp).
  p.integrated = true
  for _, f in ipairs(S.factors) do
    if f.flow then p.factors[f.code].cou = p.factors[f.code].cou + get(f.var) * seconds * S.flow_to_m3 end
  end
end

-- The average of sum over count, kept within [low, high]: the sum of equal
-- samples over their count can land a hair above the maximum, and print
-- one digit above it.
local function mean_within(sum, count, low, high) return math.min(high, math.max(low, sum / count)) end

-- DataTime and, per factor, Avg, Min, Max, Cou (none for pH, O2,
-- temperature) and Flag. The Cou values as printed go into `into`, the
-- next longer period, so that its Cou is the sum the platform can check.
local function period_cp(p, data_time, into)
  local items = {"DataTime=" .. data_time}
  -- A pollutant's amount in a period the station ran (a minute) is its
  -- average concentration times the volume discharged in it, as the
  -- standard defines the discharge and a platform checks it.
  local volume = 0
  for _, f in ipairs(S.factors) do
    if f.flow then volume = p.factors[f.code].cou end
  end
  for _, f in ipairs(S.factors) do
    local a = p.factors[f.code]
    local avg = p.seconds > 0 and mean_within(a.timed, p.seconds, a.min, a.max) or mean_within(a.sum, p.count, a.min, a.max)
    if p.integrated and not f.flow and not f.no_cou then a.cou = avg * volume * S.cou_scale end
    local text = f.code .. "-Avg=" .. fixed(avg, f.decimals) .. "," .. f.code .. "-Min=" ..
                 fixed(a.min, f.decimals) .. "," .. f.code .. "-Max=" .. fixed(a.max, f.decimals)
    if a.zs_count > 0 or a.zs_seconds > 0 then
      local zavg = a.zs_seconds > 0 and mean_within(a.zs_timed, a.zs_seconds, a.zs_min, a.zs_max)
                   or mean_within(a.zs_sum, a.zs_count, a.zs_min, a.zs_max)
      text = text .. "," .. f.code .. "-ZsAvg=" .. fixed(zavg, f.decimals) .. "," .. f.code .. "-ZsMin=" ..
             fixed(a.zs_min, f.decimals) .. "," .. f.code .. "-ZsMax=" .. fixed(a.zs_max, f.decimals)
    end
    if f.flow or not f.no_cou then
      local cou = cou_text(a.cou, f.decimals)
      text = text .. "," .. f.code .. "-Cou=" .. cou
      if into then into.factors[f.code].cou = into.factors[f.code].cou + tonumber(cou) end
    end
    items[#items + 1] = text .. "," .. f.code .. "-Flag=" .. flag_of(f)
  end
  return table.concat(items, ";")
end

-- A day's running time of each treatment device, in hours (SBxxx-RT).
local function runtime_cp(p, data_time)
  local items = {"DataTime=" .. data_time}
  local hours = math.min(24, p.seconds / 3600)
  for _, d in ipairs(S.devices) do items[#items + 1] = d .. "-RT=" .. fixed(hours, 2) end
  return table.concat(items, ";")
end

-- ---------------------------------------------------------------- history

local history = {["2051"] = {}, ["2061"] = {}, ["2031"] = {}, ["2041"] = {}}
local HISTORY_KEPT = {["2051"] = 360, ["2061"] = 48, ["2031"] = 31, ["2041"] = 31}

local function keep(cn, data_time, cp)
  local h = history[cn]
  h[#h + 1] = {time = data_time, cp = cp}
  if #h > HISTORY_KEPT[cn] then table.remove(h, 1) end
end

-- The records between BeginTime and EndTime, one packet each (Flag bit D,
-- PNUM, PNO); ExeRtn 3 for a range that is no range, 100 when it holds no
-- record.
local function history_answer(qn, cn)
  local first, last = field("Cp", "BeginTime"), field("Cp", "EndTime")
  if not is_time_text(first) or not is_time_text(last) or first > last then return 3 end
  local found = {}
  for _, r in ipairs(history[cn]) do
    if r.time >= first and r.time <= last then found[#found + 1] = r end
  end
  if #found == 0 then return 100 end
  if V.history then
    V.history(qn, cn, found)
    return 1
  end
  for i, r in ipairs(found) do
    local rest = ";PNUM=" .. #found .. ";PNO=" .. i .. ";CP=&&" .. r.cp .. "&&"
    if S.history_qn == "own" then
      local own = next_qn()
      send_awaiting(own, header(own, S.st, cn, V.flag.packets_answered) .. rest)
    else
      send(header(qn, S.st, cn, V.flag.packets) .. rest)
    end
  end
  return 1
end

-- ---------------------------------------------------------------- requests

local function whole_in(text, low, high)
  if type(text) ~= "string" then return nil end
  local n = tonumber(text)
  if n and n == math.floor(n) and n >= low and n <= high and text:match("^%d+$") then return math.floor(n) end
  return nil
end

local MIN_INTERVALS = {[1] = true, [2] = true, [3] = true, [4] = true, [5] = true, [6] = true, [10] = true,
                       [12] = true, [15] = true, [20] = true, [30] = true}

-- The factor a control command names (PolId), or nil.
local function named_factor() return factor(field("Cp", "PolId") or "") end

-- On-site information (the i-codes of the standard's table B.10) the station
-- holds: status values, and parameters a 3021 may set (settable = true).
local info = {
  i12001 = {value = "1"},                         -- instrument working state: measuring
  i12002 = {value = "0"},                         -- instrument link: normal
  i13001 = {value = "0-500", settable = true},    -- measuring range
  i13003 = {value = "60", settable = true},       -- measuring interval, min
  i13004 = {value = "165.0", settable = true},    -- digestion temperature, degrees C
  i13005 = {value = "30", settable = true},       -- digestion time, min
  i13007 = {value = "0.02", settable = true},     -- intercept
  i13008 = {value = "1.01", settable = true},     -- slope
  i22001 = {value = "1"},                         -- data logger working state
  i23001 = {value = "101.325", settable = true},  -- local air pressure, kPa
}

-- The data logger's log (i21001): what happened to the station, kept for
-- 3020 requests with BeginTime/EndTime; no ";", ",", "=" or "&" in a text.
local log, LOG_KEPT = {}, 50
local function note(text)
  log[#log + 1] = {time = station_time_text(), text = text}
  if #log > LOG_KEPT then table.remove(log, 1) end
end

-- The log entries between BeginTime and EndTime (all without them); nil
-- when there is none.
local function log_entries()
  local first, last = field("Cp", "BeginTime"), field("Cp", "EndTime")
  first = is_time_text(first) and first or "00000000000000"
  last = is_time_text(last) and last or "99999999999999"
  local parts = {}
  for _, entry in ipairs(log) do
    if entry.time >= first and entry.time <= last then parts[#parts + 1] = entry.time .. " " .. entry.text end
  end
  if #parts == 0 then return nil end
  return parts
end

-- The 3020 answer with the log: its entries joined by "//", in as many
-- packets (Flag bit D, PNUM, PNO) as keep each data segment within 1024
-- bytes and its CP within 950 characters (the limit of HJ 212-2025, met
-- in both versions); an entry is never split.
local SEGMENT_MAX, CP_MAX = 1024, 950
local function log_answer(qn, f, entries)
  local head = "DataTime=" .. station_time_text() .. ";PolId=" .. f.code .. ";i21001-Info="
  local whole = head .. table.concat(entries, "//")
  local single = header(qn, S.st, "3020", V.flag.answer) .. ";CP=&&" .. whole .. "&&"
  if #single <= SEGMENT_MAX and #whole + #"CP=&&&&" <= CP_MAX then
    send(single)
    return
  end
  -- PNUM and PNO of two digits: the log keeps 50 entries.
  local packet_head = header(qn, S.st, "3020", V.flag.packets) .. ";PNUM=99;PNO=99;CP=&&" .. head .. "&&"
  local budget = math.min(SEGMENT_MAX - #packet_head, CP_MAX - #"CP=&&&&" - #head)
  local parts, current = {}, nil
  for _, entry in ipairs(entries) do
    entry = entry:sub(1, budget)
    if current and #current + 2 + #entry <= budget then
      current = current .. "//" .. entry
    else
      parts[#parts + 1] = current
      current = entry
    end
  end
  parts[#parts + 1] = current
  for i, part in ipairs(parts) do
    send(header(qn, S.st, "3020", V.flag.packets) .. ";PNUM=" .. #parts .. ";PNO=" .. i .. ";CP=&&" .. head .. part ..
         "&&")
  end
end

local vase_no = 0

-- Each takes the request's QN and returns the ExeRtn and, optionally, what
-- to do once the 9012 is out; data frames go out before it.
local requests = {
  ["1000"] = function()
    local over, count = whole_in(field("Cp", "OverTime"), 1, 99), whole_in(field("Cp", "ReCount"), 1, 99)
    if not over or not count then return 3 end
    set("CfgOverTime", over)
    set("CfgReCount", count)
    return 1
  end,
  ["1011"] = function(qn)
    local pol = field("Cp", "PolId")
    data_reply(qn, "1011", (pol and "PolId=" .. pol .. ";" or "") .. "SystemTime=" .. station_time_text())
    return 1
  end,
  -- The periods the new time ends go out first, under the clock they
  -- measured, before the 9012: uploads after it read the new clock.
  ["1012"] = function()
    local t = parse_time(field("Cp", "SystemTime"))
    if not t then return 3 end
    clock_set(t - now_ms() / 1000)
    note("time set")
    return 1
  end,
  ["1061"] = function(qn) data_reply(qn, "1061", "RtdInterval=" .. get("CfgRtdInterval")); return 1 end,
  ["1062"] = function()
    local n = whole_in(field("Cp", "RtdInterval"), 30, 3600)
    if not n then return 3 end
    set("CfgRtdInterval", n)
    return 1
  end,
  ["1063"] = function(qn) data_reply(qn, "1063", "MinInterval=" .. get("CfgMinInterval")); return 1 end,
  ["1064"] = function()
    local n = whole_in(field("Cp", "MinInterval"), 1, 30)
    if not n or not MIN_INTERVALS[n] then return 3 end
    set("CfgMinInterval", n)
    return 1
  end,
  ["1072"] = function()
    local pw = field("Cp", "NewPW")
    if not pw or not pw:match("^[%w]+$") or #pw > 6 then return 3 end
    -- The answer still goes under the password the request came with.
    return 1, function() set("Pw", pw); note("password changed") end
  end,
  -- Real-time data and running state follow as uploads of their own.
  ["2011"] = function() rtd_on = true; return 1, function() upload("2011", rtd_cp()) end end,
  ["2021"] = function() status_on = true; return 1, function() upload("2021", status_cp()) end end,
  ["2031"] = function(qn) return history_answer(qn, "2031") end,
  ["2041"] = function(qn) return history_answer(qn, "2041") end,
  ["2051"] = function(qn) return history_answer(qn, "2051") end,
  ["2061"] = function(qn) return history_answer(qn, "2061") end,
  -- Calibration and cleaning run for a station minute, their data flagged
  -- meanwhile; the 9012 reports that they were carried out.
  ["3011"] = function()
    local f = named_factor()
    if not f then return 3 end
    f.flag, f.flag_until = "C", station_ms() + 60000
    print("calibrating " .. f.code)
    note("calibration of " .. f.code)
    return 1
  end,
  ["3012"] = function()
    local f = named_factor()
    if not f then return 3 end
    print("sample taken for " .. f.code)
    return 1
  end,
  ["3013"] = function()
    local f = named_factor()
    if not f then return 3 end
    f.flag, f.flag_until = "M", station_ms() + 60000
    print("cleaning " .. f.code)
    note("cleaning of " .. f.code)
    return 1
  end,
  ["3014"] = function()
    local f = named_factor()
    if not f then return 3 end
    print("comparison sample taken for " .. f.code)
    return 1
  end,
  -- A sample kept in the next bottle (VaseNo 1..99), reported as an upload.
  ["3015"] = function()
    vase_no = vase_no % 99 + 1
    local n = vase_no
    return 1, function() upload("3015", "DataTime=" .. station_time_text() .. ";VaseNo=" .. n) end
  end,
  ["3016"] = function()
    local f = named_factor()
    local start = field("Cp", "CstartTime")
    local hours = whole_in(field("Cp", "CTime") or field("Cp", "Ctime"), 1, 24)
    if not f or not hours or not start or not start:match("^[0-2]%d[0-5]%d[0-5]%d$") or start > "235959" then
      return 3
    end
    f.cstart, f.ctime = start, hours
    return 1
  end,
  ["3017"] = function(qn)
    local f = named_factor()
    if not f then return 3 end
    data_reply(qn, "3017", "PolId=" .. f.code .. ";CstartTime=" .. (f.cstart or "000000") .. ";CTime=" ..
               (f.ctime or 2))
    return 1
  end,
  ["3018"] = function(qn)
    local f = named_factor()
    if not f then return 3 end
    data_reply(qn, "3018", "PolId=" .. f.code .. ";Stime=" .. (f.stime or 30))
    return 1
  end,
  ["3019"] = function(qn)
    local f = named_factor()
    if not f then return 3 end
    data_reply(qn, "3019", "PolId=" .. f.code .. ";" .. f.code .. "-SN=" .. f.sn)
    return 1
  end,
  ["3020"] = function(qn)
    local f = named_factor()
    local id = field("Cp", "InfoId")
    if id == "i21001" then
      local entries = log_entries()
      if not entries then return 100 end
      if not f then return 3 end
      log_answer(qn, f, entries)
      return 1
    end
    local value = id and info[id] and info[id].value
    if not f or not value then return 3 end
    data_reply(qn, "3020", "DataTime=" .. station_time_text() .. ";PolId=" .. f.code .. ";" .. id .. "-Info=" .. value)
    return 1
  end,
  -- Every settable parameter the request carries as "<code>-Info"; none, or
  -- one that cannot be set, is a request the station cannot take.
  ["3021"] = function()
    if not named_factor() then return 3 end
    local values = {}
    for code, entry in pairs(info) do
      local v = field("Cp", code .. "-Info")
      if v then
        if not entry.settable or v == "" or #v > 32 then return 3 end
        values[code] = v
      end
    end
    if next(values) == nil then return 3 end
    for code, v in pairs(values) do info[code].value = v end
    return 1
  end,
}

-- Notifications get one 9013 and nothing else.
local notifications = {
  ["2012"] = function() rtd_on = false end,
  ["2022"] = function() status_on = false end,
}

-- QnRtn of table 7: 1 ready, 3 PW, 4 MN, 5 ST, 6 Flag, 7 QN, 8 CN wrong.
local function check(qn, cn, st, pw, mn, flag)
  if not qn or not qn:match("^%d+$") or #qn ~= 17 then return 7 end
  if st ~= S.st then return 5 end
  if pw ~= get("Pw") then return 3 end
  if mn ~= get("Mn") then return 4 end
  -- The station's protocol version (2017: bits V5..V0 = 1), not in
  -- packets; A as it likes.
  if not V.request_flags[flag] then return 6 end
  if not requests[cn] then return 8 end
  return 1
end

local function on_frame()
  local qn, cn = field("Frame", "QN"), field("Frame", "CN")
  if cn == "9014" or cn == "9013" then
    answered(qn)
    return
  end
  if not cn or cn == "9011" or cn == "9012" then return end
  local st, pw, mn, flag = field("Frame", "ST"), field("Frame", "PW"), field("Frame", "MN"), field("Frame", "Flag")
  if notifications[cn] then
    if pw ~= get("Pw") or mn ~= get("Mn") then
      print("notification " .. cn .. " for another station or password ignored")
      return
    end
    notifications[cn]()
    answer(qn or "", "9013", "")
    return
  end
  cmd("GetValue(Frame,CP,Cp,Found)")
  local qn_rtn = check(qn, cn, st, pw, mn, flag)
  answer(qn or "", "9011", "QnRtn=" .. qn_rtn)
  if qn_rtn ~= 1 then
    print("request " .. cn .. " " .. tostring(qn) .. " refused, QnRtn=" .. qn_rtn)
    return
  end
  local exe_rtn, after = requests[cn](qn)
  answer(qn, "9012", "ExeRtn=" .. exe_rtn)
  print("request " .. cn .. " " .. qn .. " done, ExeRtn=" .. exe_rtn)
  if after and exe_rtn == 1 then after() end
end

local function take_frames()
  cmd("GetQueueSize(QueueSize)")
  if get("QueueSize") <= 0 then return end
  for _ = 1, 64 do
    cmd("GetData(Frame,Left)")
    if get("Left") < 0 then return end
    on_frame()
  end
end

-- ---------------------------------------------------------------- the station

function station(config)
  S = config
  S.cou_scale = S.cou_scale or 0.001
  S.flow_to_m3 = S.flow_to_m3 or 1
  S.devices = S.devices or {}
  S.history_qn = S.history_qn or "request"
  S.protocol = S.protocol or "2017"
  if S.protocol == "2025" then
    if not hj212_station_2025 then error('protocol "2025" needs include("hj212_station_2025.lua")', 2) end
    hj212_station_2025(V, {
      S = S, station_ms = station_ms, station_time_text = station_time_text, scale = scale,
      minute_seconds = minute_seconds, parse_time = parse_time, next_qn = next_qn, field = field, send = send,
      header = header, send_awaiting = send_awaiting, upload = upload, requests = requests, note = note,
      factor = factor, named_factor = named_factor, fixed = fixed, flag_of = flag_of,
    })
  elseif S.protocol ~= "2017" then
    error('protocol must be "2017" or "2025"', 2)
  end
  for _, f in ipairs(S.factors) do
    if f.o2 then S.o2_factor = f end
  end
  for _, f in ipairs(S.factors) do
    local ref = S.reference_o2
    if f.zs and (not S.o2_factor or type(ref) ~= "number" or ref < 0 or ref > 21 - O2_AIR_MARGIN) then
      error("converted values (zs) need an o2 factor and reference_o2 (0 to 20 %)", 2)
    end
  end
  for i, f in ipairs(S.factors) do
    f.decimals = decimals_of(f.format)
    -- An instrument's EPC-96 code: 24 hexadecimal characters.
    local n = 0
    for c in get("Mn"):gmatch(".") do n = (n * 31 + c:byte()) % 0x100000000 end
    f.sn = string.format("%08X%08X%08X", tonumber(S.st) or 0, n, i)
  end

  local utc_shift = os.time() - os.time(os.date("!*t"))
  local function period_index(seconds, length) return (seconds + utc_shift) // length end
  -- Period lengths in real seconds (the time scale shortens them); each
  -- sums its Cou into the next one.
  local periods = {
    {cn = "2051", length = function() return minute_seconds() * math.max(1, get("CfgMinInterval")) end, samples = true},
    {cn = "2061", length = function() return minute_seconds() * 60 end},
    {cn = "2031", length = function() return minute_seconds() * 60 * 24 end, runtime = "2041"},
  }
  for i, p in ipairs(periods) do p.into = periods[i + 1] end
  -- A period keeps the length it began with and ends on its grid: a new
  -- interval (1064) takes effect from the next one, which starts on the new
  -- grid but not before the last one ended, so no two records share a
  -- DataTime. After a time setting the next one starts on the new clock's
  -- grid.
  local function open(p, seconds, clock_was_set)
    local ended = p.finish
    p.span = p.length()
    p.start = period_index(seconds, p.span) * p.span - utc_shift
    p.finish = p.start + p.span
    if ended and p.start < ended and not clock_was_set then p.start = ended end
    p.stats = new_period()
  end
  for _, p in ipairs(periods) do open(p, station_ms() // 1000) end

  -- A period that ended is uploaded and kept for history requests, stamped
  -- with its start; shorter ones end first, so their Cou is in the longer
  -- one before that ends.
  local function close(p)
    if p.stats.count == 0 and p.stats.seconds > 0 then add_sample(p.stats) end
    if p.stats.count == 0 then return end
    local data_time = time_text(p.start)
    local cp = period_cp(p.stats, data_time, p.into and p.into.stats)
    keep(p.cn, data_time, cp)
    if not V.quiet then upload(p.cn, cp) end
    if p.runtime and #S.devices > 0 then keep(p.runtime, data_time, runtime_cp(p.stats, data_time)) end
  end

  -- The time that passed, counted from the real clock between ticks (a
  -- tick comes late by up to its period, more on a busy panel), in station
  -- seconds; a gap longer than a station minute (the panel's clock was set)
  -- counts as one minute.
  local counted_ms = now_ms()
  local function count_time(upto_ms)
    local gap = math.min(upto_ms - counted_ms, minute_seconds() * 1000)
    if gap <= 0 then return end
    counted_ms = upto_ms
    local seconds = gap / 1000 * scale()
    for _, p in ipairs(periods) do add_time(p.stats, seconds, p.samples) end
  end

  -- A time setting ends, at once and under the clock they measured, the
  -- periods the new clock is past the end of, and those it is before the
  -- start of when it goes back by a minute period (and 5 s) or more. The
  -- next ones follow the new clock, so no DataTime lies ahead of it and an
  -- hour holds only minutes inside it. A smaller step back lets the periods
  -- run on to their end, so no DataTime comes twice: a clock corrected by a
  -- few seconds (SystemTime has whole seconds and comes over the network),
  -- however short the time scale makes a minute.
  local CORRECTION_S = 5
  clock_set = function(new_offset)
    local ms = now_ms()
    count_time(ms)
    local new_seconds = (ms + math.floor(new_offset * 1000)) // 1000
    local far_back = offset - new_offset >= math.max(periods[1].span, CORRECTION_S)
    local ended = {}
    for i, p in ipairs(periods) do
      ended[i] = new_seconds >= p.finish or (far_back and new_seconds < p.start)
      if ended[i] then close(p) end
    end
    offset = new_offset
    for i, p in ipairs(periods) do
      if ended[i] then open(p, new_seconds, true) end
    end
  end

  local next_rtd, next_sample = now_ms(), now_ms()
  local sample_ms = math.max(100, math.min(5000, minute_seconds() * 1000 // 12))

  -- Ask for the time once (a notification: the platform answers 9013, then
  -- sets it), and tell when the data logger started: at once, or once a
  -- 2025 station has its MN.
  started_at = station_time_text()
  note("started")
  local function announce()
    local qn = next_qn()
    send_awaiting(qn, header(qn, S.st, "1013", V.flag.upload) .. ";CP=&&&&")
    upload("2081", "RestartTime=" .. started_at)
  end
  if V.start then V.start(announce) else announce() end

  every(100, function()
    take_frames()
    resend_unanswered()
    local ms = now_ms()
    if V.tick then V.tick(ms) end
    -- The real clock set back: nothing to count since.
    if ms < counted_ms then counted_ms = ms end
    -- Up to the end of the minute first, the rest into the next one.
    local minute = periods[1]
    count_time(math.min(ms, minute.finish * 1000 - math.floor(offset * 1000)))
    local seconds = station_ms() // 1000
    for _, p in ipairs(periods) do
      if seconds >= p.finish then
        close(p)
        open(p, seconds)
      end
    end
    count_time(ms)
    if ms >= next_sample then
      next_sample = ms + sample_ms
      for _, p in ipairs(periods) do add_sample(p.stats) end
    end
    if ms >= next_rtd then
      next_rtd = ms + math.max(1, get("CfgRtdInterval")) * 1000 / scale()
      if rtd_on and not V.quiet then upload("2011", rtd_cp()) end
      if status_on and not V.quiet then upload("2021", status_cp()) end
      if V.after_rtd and rtd_on and not V.quiet then V.after_rtd() end
    end
  end)
  print(S.name .. " (ST=" .. S.st .. ", MN=" .. get("Mn") .. ") running")
end
