-- An HJ 212-2017 station, written only with what a panel script has: the
-- driver's device commands through cmd(), host variables through get() and
-- set(), timers and the clock. A station file includes this one and calls
-- station{...} with its system code and pollutant factors (see
-- wastewater.lua and fluegas.lua).
--
-- Host variables the project declares (all but the factors' are named here):
--   Frame, Left, QueueSize, Val, Found, Cp      receiving (GetData, GetValue)
--   Seg, SendOk, RtdTemplate, RtdCp, StationTime  sending (MakeProtocol, Send)
--   Pw, Mn                                      the station's password and number
--   CfgRtdInterval (s), CfgMinInterval (min), CfgOverTime (s), CfgReCount
--                                               settings the platform may change
-- GetValue resolves its key argument like any input: a key such as
-- "RtdInterval" stays a literal only while no host variable has that name,
-- hence the Cfg prefix.
--   MinuteSeconds                               length of a minute in seconds: 60 on a
--                                               station, shorter to watch minute data come

local S = {}             -- the station's configuration
local offset = 0         -- seconds the platform's time setting moved our clock
local last_qn_ms = 0
local rtd_on, status_on = true, false
local pending = {}       -- uploads waiting for their 9014, by QN
local pending_count = 0
local MAX_PENDING = 100

-- ---------------------------------------------------------------- clock

local function station_ms() return now_ms() + math.floor(offset * 1000) end
local function time_text(seconds) return os.date("%Y%m%d%H%M%S", seconds) end
local function station_time_text() return time_text(station_ms() // 1000) end

-- QN: yyyyMMddHHmmsszzz of the station's clock, never twice the same.
local function next_qn()
  local ms = station_ms()
  if ms <= last_qn_ms then ms = last_qn_ms + 1 end
  last_qn_ms = ms
  return time_text(ms // 1000) .. string.format("%03d", ms % 1000)
end

-- "yyyyMMddHHmmss" as seconds of the local clock, or nil.
local function parse_time(text)
  if type(text) ~= "string" then return nil end
  local y, mo, d, h, mi, s = text:match("^(%d%d%d%d)(%d%d)(%d%d)(%d%d)(%d%d)(%d%d)$")
  if not y then return nil end
  mo, d, h, mi, s = tonumber(mo), tonumber(d), tonumber(h), tonumber(mi), tonumber(s)
  if mo < 1 or mo > 12 or d < 1 or d > 31 or h > 23 or mi > 59 or s > 59 then return nil end
  return os.time{year = tonumber(y), month = mo, day = d, hour = h, min = mi, sec = s}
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

local function header(qn, st, cn, flag)
  return "QN=" .. qn .. ";ST=" .. st .. ";CN=" .. cn .. ";PW=" .. get("Pw") .. ";MN=" .. get("Mn") .. ";Flag=" .. flag
end

-- Answers to a request carry its QN; 9011 and 9012 go under ST=91.
local function answer(qn, cn, cp) send(header(qn, "91", cn, 4) .. ";CP=&&" .. cp .. "&&") end
local function data_reply(qn, cn, cp) send(header(qn, S.st, cn, 4) .. ";CP=&&" .. cp .. "&&") end

-- An upload of our own asks for a 9014 and is sent again, same QN, until
-- one comes or the retry count is spent.
local function upload(cn, cp)
  local qn = next_qn()
  local segment = header(qn, S.st, cn, 5) .. ";CP=&&" .. cp .. "&&"
  send(segment)
  if pending_count >= MAX_PENDING then return end
  pending[qn] = {segment = segment, sends = 1, due = now_ms() + get("CfgOverTime") * 1000}
  pending_count = pending_count + 1
end

local function resend_unanswered()
  local now = now_ms()
  for qn, p in pairs(pending) do
    if now >= p.due then
      if p.sends > get("CfgReCount") then
        print("no 9014 for " .. qn .. " after " .. p.sends .. " sends; given up")
        pending[qn] = nil
        pending_count = pending_count - 1
      else
        p.sends = p.sends + 1
        p.due = now + get("CfgOverTime") * 1000
        send(p.segment)
      end
    end
  end
end

-- ---------------------------------------------------------------- measurements

local function rtd_cp()
  set("StationTime", station_time_text())
  cmd("MakeProtocol(RtdTemplate,RtdCp)")
  return get("RtdCp")
end

local function status_cp()
  local items = {"DataTime=" .. station_time_text()}
  for _, f in ipairs(S.factors) do items[#items + 1] = f.code .. "-RS=1" end
  return table.concat(items, ";")
end

-- Running statistics of one period (minute, hour or day).
local function new_period()
  local p = {count = 0, volume = 0, factors = {}}
  for _, f in ipairs(S.factors) do p.factors[f.code] = {sum = 0, min = math.huge, max = -math.huge} end
  return p
end

local function add_sample(p, seconds)
  p.count = p.count + 1
  for _, f in ipairs(S.factors) do
    local v = get(f.var)
    local a = p.factors[f.code]
    a.sum, a.min, a.max = a.sum + v, math.min(a.min, v), math.max(a.max, v)
    if f.flow then p.volume = p.volume + v * seconds / 3600 end
  end
end

local function number(v) return (string.format("%.3f", v):gsub("0+$", ""):gsub("%.$", "")) end

-- DataTime and, per factor, Avg, Min, Max and Cou (the flow's volume, or
-- the pollutant's amount in that volume; none for pH, O2, temperature).
local function period_cp(p, data_time)
  local items = {"DataTime=" .. data_time}
  for _, f in ipairs(S.factors) do
    local a = p.factors[f.code]
    local avg = a.sum / p.count
    local text = f.code .. "-Avg=" .. number(avg) .. "," .. f.code .. "-Min=" .. number(a.min) .. "," ..
                 f.code .. "-Max=" .. number(a.max)
    if f.flow then text = text .. "," .. f.code .. "-Cou=" .. number(p.volume)
    elseif not f.no_cou then text = text .. "," .. f.code .. "-Cou=" .. number(avg * p.volume * S.cou_scale) end
    items[#items + 1] = text
  end
  return table.concat(items, ";")
end

-- ---------------------------------------------------------------- history

local history = {["2051"] = {}, ["2061"] = {}, ["2031"] = {}}
local HISTORY_KEPT = {["2051"] = 360, ["2061"] = 48, ["2031"] = 31}

local function keep(cn, data_time, cp)
  local h = history[cn]
  h[#h + 1] = {time = data_time, cp = cp}
  if #h > HISTORY_KEPT[cn] then table.remove(h, 1) end
end

-- The records between BeginTime and EndTime, one packet each (Flag bit D,
-- PNUM, PNO); ExeRtn 100 when there are none.
local function history_answer(qn, cn)
  local first, last = field("Cp", "BeginTime"), field("Cp", "EndTime")
  if not parse_time(first) or not parse_time(last) then return 3 end
  local found = {}
  for _, r in ipairs(history[cn]) do
    if r.time >= first and r.time <= last then found[#found + 1] = r end
  end
  if #found == 0 then return 100 end
  for i, r in ipairs(found) do
    send(header(qn, S.st, cn, 6) .. ";PNUM=" .. #found .. ";PNO=" .. i .. ";CP=&&" .. r.cp .. "&&")
  end
  return 1
end

-- ---------------------------------------------------------------- requests

local function whole_in(text, low, high)
  local n = tonumber(text)
  if n and n == math.floor(n) and n >= low and n <= high then return n end
  return nil
end

local function set_from(cp_key, var, low, high)
  local n = whole_in(field("Cp", cp_key), low, high)
  if not n then return 3 end
  set(var, n)
  return 1
end

-- Each returns the ExeRtn; data frames go out before it.
local requests = {
  ["1000"] = function()
    local over, count = whole_in(field("Cp", "OverTime"), 1, 3600), whole_in(field("Cp", "ReCount"), 0, 10)
    if not over or not count then return 3 end
    set("CfgOverTime", over)
    set("CfgReCount", count)
    return 1
  end,
  ["1011"] = function(qn) data_reply(qn, "1011", "SystemTime=" .. station_time_text()); return 1 end,
  ["1012"] = function()
    local t = parse_time(field("Cp", "SystemTime"))
    if not t then return 3 end
    offset = t - now_ms() / 1000
    return 1
  end,
  ["1061"] = function(qn) data_reply(qn, "1061", "RtdInterval=" .. get("CfgRtdInterval")); return 1 end,
  ["1062"] = function() return set_from("RtdInterval", "CfgRtdInterval", 1, 3600) end,
  ["1063"] = function(qn) data_reply(qn, "1063", "MinInterval=" .. get("CfgMinInterval")); return 1 end,
  ["1064"] = function() return set_from("MinInterval", "CfgMinInterval", 1, 60) end,
  ["2011"] = function(qn) rtd_on = true; data_reply(qn, "2011", rtd_cp()); return 1 end,
  ["2012"] = function() rtd_on = false; return 1 end,
  ["2021"] = function(qn) status_on = true; data_reply(qn, "2021", status_cp()); return 1 end,
  ["2022"] = function() status_on = false; return 1 end,
  ["2031"] = function(qn) return history_answer(qn, "2031") end,
  ["2051"] = function(qn) return history_answer(qn, "2051") end,
  ["2061"] = function(qn) return history_answer(qn, "2061") end,
}

-- QnRtn: 1 ready, 3 PW wrong, 4 MN wrong, 7 QN wrong, 8 CN wrong.
local function check(qn, cn, pw, mn)
  if not qn or #qn ~= 17 then return 7 end
  if pw ~= get("Pw") then return 3 end
  if mn ~= get("Mn") then return 4 end
  if not requests[cn] then return 8 end
  return 1
end

local function on_frame()
  local qn, cn = field("Frame", "QN"), field("Frame", "CN")
  if cn == "9014" then
    if qn and pending[qn] then
      pending[qn] = nil
      pending_count = pending_count - 1
    end
    return
  end
  if cn == "9013" or not cn then return end
  cmd("GetValue(Frame,CP,Cp,Found)")
  local qn_rtn = check(qn, cn, field("Frame", "PW"), field("Frame", "MN"))
  answer(qn or "", "9011", "QnRtn=" .. qn_rtn)
  if qn_rtn ~= 1 then
    print("request " .. cn .. " " .. tostring(qn) .. " refused, QnRtn=" .. qn_rtn)
    return
  end
  local exe_rtn = requests[cn](qn)
  answer(qn, "9012", "ExeRtn=" .. exe_rtn)
  print("request " .. cn .. " " .. qn .. " done, ExeRtn=" .. exe_rtn)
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
  local template = {"DataTime=StationTime"}
  for _, f in ipairs(S.factors) do
    template[#template + 1] = f.code .. "-Rtd=" .. f.var .. "," .. f.code .. "-Flag=N"
  end
  set("RtdTemplate", table.concat(template, ";"))

  local utc_shift = os.time() - os.time(os.date("!*t"))
  local function period_index(seconds, length) return (seconds + utc_shift) // length end
  local periods = {
    {cn = "2051", length = function() return get("MinuteSeconds") * get("CfgMinInterval") end},
    {cn = "2061", length = function() return get("MinuteSeconds") * 60 end},
    {cn = "2031", length = function() return get("MinuteSeconds") * 60 * 24 end},
  }
  -- A period keeps the length it began with: a new interval (1064) takes
  -- effect from the next one, which starts on the new grid but not before
  -- the last one ended, so no two records share a DataTime.
  local function open(p, seconds)
    local ended = p.start and p.start + p.span
    p.span = p.length()
    p.index = period_index(seconds, p.span)
    p.start = p.index * p.span - utc_shift
    if ended and p.start < ended then p.start = ended end
    p.stats = new_period()
  end
  for _, p in ipairs(periods) do open(p, station_ms() // 1000) end

  local next_rtd, next_sample = now_ms(), now_ms()
  local sample_ms = math.max(100, math.min(5000, get("MinuteSeconds") * 1000 // 12))

  -- Ask the platform for the time once; it answers with a time setting.
  send(header(next_qn(), S.st, "1013", 5) .. ";CP=&&&&")

  every(100, function()
    take_frames()
    resend_unanswered()
    local ms = now_ms()
    if ms >= next_sample then
      next_sample = ms + sample_ms
      for _, p in ipairs(periods) do add_sample(p.stats, sample_ms / 1000) end
    end
    if ms >= next_rtd then
      next_rtd = ms + get("CfgRtdInterval") * 1000
      if rtd_on then upload("2011", rtd_cp()) end
      if status_on then upload("2021", status_cp()) end
    end
    -- A period that ended is uploaded and kept for history requests,
    -- stamped with its start.
    local seconds = station_ms() // 1000
    for _, p in ipairs(periods) do
      if period_index(seconds, p.span) ~= p.index then
        if p.stats.count > 0 then
          local data_time = time_text(p.start)
          local cp = period_cp(p.stats, data_time)
          keep(p.cn, data_time, cp)
          upload(p.cn, cp)
        end
        open(p, seconds)
      end
    end
  end)
  print(S.name .. " (ST=" .. S.st .. ", MN=" .. get("Mn") .. ") running")
end
