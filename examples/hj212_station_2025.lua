-- HJ 212-2025 for the station library. A station includes this file (it
-- includes hj212_station.lua) and calls station{protocol = "2025", ...};
-- the library then answers and uploads the 2025 way:
--
--   Flag       9 for an upload that asks for an answer, 8 for answers and
--              data replies (answers under ST=91), 11 for packets with
--              PNUM/PNO that are each answered, 10 for packets without an
--              answer. Requests are taken only with Flag 8 or 9 (QnRtn 6).
--   commands   1002 sets the MN, 1014 the key (both requests: 9011, 9012);
--              3022 starts a sample-retention task (then 3015 uploads the
--              retained sample, answered 9014), 3024 a standard-sample
--              check, 3018 gives the sampling duration; 3014, 3015, 3016
--              and 3017 are no requests any more (QnRtn 8).
--   activation with the Mn variable empty: 1001 (a notification with an
--              empty MN and the hardware fingerprint) until its 9013
--              comes, then the platform's 1002 gives the MN; no data
--              upload goes out before that. 1002's MN is the CP item MN
--              (24 characters 0-9A-F); the request's own MN field is the
--              station's, empty while it has none.
--   heartbeat  9015 (CP=&&&&, Flag=9) every CfgHeartbeat seconds (clock
--              seconds, not scaled by MinuteSeconds), answered 9013; one
--              that is not answered is not sent again, the next one is due.
--   keys       SetKey(Sm4Key) at start (empty: no key, nothing encrypted);
--              when the key is older than key_max_age_days the station asks
--              for a new one (1014 with SKCreateTime, a notification
--              answered 9013; again a station day later while none comes);
--              the platform's 1014 (SKCreateTime=...,NewSK=...) is taken
--              after its 9012, so the next frame goes under the new key.
--              Sm4KeyTime holds the key's SKCreateTime; empty, the key
--              counts as made at the station's start. The key is read into
--              the variables Sm4Key and Sm4New only: never into Val, never
--              printed.
--   RF=1       on data sent again: history answers (a re-fill asked for)
--              and uploads sent again after an outage (an upload given up
--              after CfgReCount resends waits in a backlog of 200 and goes
--              again, under a new QN, once the platform answers again). A
--              resend of an unanswered frame under its QN is the same frame
--              sent again to be answered, not data sent again: it is the
--              first send's bytes, without RF.
--   packets    a data segment over 1024 bytes (or a CP over 950
--              characters) goes in packets, split between the CP's ";"
--              groups (between its "," items when one group is too long),
--              each with the DataTime, its own QN, Flag=11 and PNUM/PNO,
--              each answered by its own 9014. History records are packets
--              of the request's QN (Flag=10), or each its own QN (Flag=11,
--              history_qn = "own"); so is a long i21001 log (3020), split
--              between its entries, under the request's QN.
--
-- station{...} options of 2025:
--   encoding          "GB18030" (default) or "UTF-8": the data segment on
--                     the wire (SetEncoding)
--   encrypted         the CNs the driver encrypts when there is a key
--                     (SetEncrypted; default the driver's 2000-2999;1014;3020)
--   key_max_age_days  90 (default): days of station time a key is used
--                     before the station asks for a new one
--   fingerprint       {i23005 = 24 characters, i23006, i23007, i23008 = 12
--                     hexadecimal digits each}; by default derived from
--                     the station's name and ST
--   conditions        {st = "45", items = {{code = "p99101", var = "Kiln",
--                     format = "N4.1" or none for a character value}}}:
--                     key production conditions uploaded as real-time data
--                     (2011) under their own ST with every real-time upload
--
-- Host variables of 2025 (hj212_station_2025.vars.json): CfgHeartbeat (s),
-- Sm4Key and Sm4New (secrets), Sm4KeyTime, KeyOk, EncOk.
include("hj212_station.lua")

local SEGMENT_MAX, CP_MAX = 1024, 950
local BACKLOG_MAX = 200


-- A text of n hexadecimal digits from a seed text, the same each start.
local function hex_of(seed, n)
  local h, out = 2166136261, {}
  while #out < n do
    for c in seed:gmatch(".") do h = ((h ~ c:byte()) * 16777619) % 0x100000000 end
    h = (h * 16777619 + #out) % 0x100000000
    out[#out + 1] = string.format("%X", h % 16)
  end
  return table.concat(out)
end

-- The CP in parts of at most `budget` bytes: the DataTime item first in
-- each, then whole ";" groups, a group too long split between its ","
-- items. An item longer than the budget goes alone, as it is.
local function split_cp(cp, budget)
  if #cp <= budget then return {cp} end
  local groups = {}
  for g in (cp .. ";"):gmatch("([^;]*);") do groups[#groups + 1] = g end
  local prefix = ""
  if groups[1] and groups[1]:match("^DataTime=") then prefix = table.remove(groups, 1) .. ";" end
  local parts, current = {}, nil
  local function flush()
    if current then parts[#parts + 1] = prefix .. current end
    current = nil
  end
  local function add(piece, sep)
    if current and #prefix + #current + #sep + #piece <= budget then
      current = current .. sep .. piece
    else
      flush()
      current = piece
    end
  end
  for _, g in ipairs(groups) do
    if #prefix + #g <= budget then
      add(g, ";")
    else
      flush()
      for item in (g .. ","):gmatch("([^,]*),") do add(item, ",") end
      flush()
    end
  end
  flush()
  return parts
end

function hj212_station_2025(V, L)
  local S = L.S
  V.flag = {answer = 8, upload = 9, packets = 10, packets_answered = 11}
  V.request_flags = {["8"] = true, ["9"] = true}

  S.encoding = S.encoding or "GB18030"
  if S.encoding ~= "GB18030" and S.encoding ~= "UTF-8" then error('encoding must be "GB18030" or "UTF-8"', 3) end
  S.key_max_age_days = S.key_max_age_days or 90
  local fp = S.fingerprint or {}
  local seed = (S.name or "") .. "/" .. S.st
  fp.i23005 = fp.i23005 or hex_of(seed .. "/chip", 24)
  for _, code in ipairs({"i23006", "i23007", "i23008"}) do fp[code] = fp[code] or hex_of(seed .. "/" .. code, 12) end

  -- The CP content's budget in a packet: the segment's and the CP's limits
  -- less the header, with room for PNUM and PNO of four digits.
  local function budget(st, cn, flag, rf)
    local head = L.header(string.rep("0", 17), st, cn, flag, rf) .. ";PNUM=9999;PNO=9999;CP=&&&&"
    return math.min(SEGMENT_MAX - #head, CP_MAX - #"CP=&&&&")
  end

  -- ---------------------------------------------------------------- uploads

  local backlog = {}
  local link_seen = false

  V.upload = function(cn, cp, rf, st)
    st = st or S.st
    local flag = V.flag.upload
    local single = L.header(string.rep("0", 17), st, cn, flag, rf) .. ";CP=&&" .. cp .. "&&"
    local parts = {cp}
    if #single > SEGMENT_MAX or #cp + #"CP=&&&&" > CP_MAX then
      parts = split_cp(cp, budget(st, cn, V.flag.packets_answered, rf))
    end
    for i, part in ipairs(parts) do
      local qn = L.next_qn()
      local rest = ";CP=&&" .. part .. "&&"
      if #parts > 1 then
        flag = V.flag.packets_answered
        rest = ";PNUM=" .. #parts .. ";PNO=" .. i .. rest
      end
      L.send_awaiting(qn, L.header(qn, st, cn, flag, rf) .. rest, {cn = cn, cp = part, st = st})
    end
  end

  -- Data that found no answer wait for the link to carry answers again.
  V.given_up = function(p)
    if not p.cp then return end
    if #backlog >= BACKLOG_MAX then
      print("backlog full: the oldest upload waiting to be sent again is dropped")
      table.remove(backlog, 1)
    end
    backlog[#backlog + 1] = p
    link_seen = false
  end
  V.answer_seen = function() link_seen = true end

  V.history = function(qn, cn, found)
    local parts = {}
    for _, r in ipairs(found) do
      for _, part in ipairs(split_cp(r.cp, budget(S.st, cn, V.flag.packets_answered, true))) do
        parts[#parts + 1] = part
      end
    end
    for i, part in ipairs(parts) do
      local rest = ";PNUM=" .. #parts .. ";PNO=" .. i .. ";CP=&&" .. part .. "&&"
      if S.history_qn == "own" then
        local own = L.next_qn()
        L.send_awaiting(own, L.header(own, S.st, cn, V.flag.packets_answered, true) .. rest)
      else
        L.send(L.header(qn, S.st, cn, V.flag.packets, true) .. rest)
      end
    end
  end

  -- Key production conditions: character values as they are, numbers in
  -- their data format.
  if S.conditions then
    for _, c in ipairs(S.conditions.items) do
      c.decimals = c.format and tonumber(c.format:match("%.(%d+)$") or "0") or nil
    end
    V.after_rtd = function()
      local items = {"DataTime=" .. L.station_time_text()}
      for _, c in ipairs(S.conditions.items) do
        local v = get(c.var)
        local text = c.decimals and L.fixed(tonumber(v) or 0, c.decimals) or tostring(v or "")
        items[#items + 1] = c.code .. "-Rtd=" .. text .. "," .. c.code .. "-Flag=" .. (c.flag or "N")
      end
      V.upload("2011", table.concat(items, ";"), false, S.conditions.st)
    end
  end

  -- ---------------------------------------------------------------- keys

  local function key_made_ms()
    local t = get("Sm4KeyTime") or ""
    local seconds = L.parse_time(t:sub(1, 14))
    if not seconds or not t:match("^%d+$") or #t ~= 17 then return nil end
    return seconds * 1000 + tonumber(t:sub(15, 17))
  end
  local function day_ms() return L.minute_seconds() * 60 * 24 * 1000 end
  local next_key_ask = 0

  -- ---------------------------------------------------------------- requests

  local R = L.requests
  R["3014"], R["3015"], R["3016"], R["3017"] = nil, nil, nil, nil

  R["1002"] = function()
    local mn = L.field("Cp", "MN")
    if not mn or #mn ~= 24 or not mn:match("^[0-9A-F]+$") then return 3 end
    return 1, function()
      set("Mn", mn)
      L.note("MN given by the platform")
      print("MN set to " .. mn)
      if V.quiet then
        V.quiet = false
        V.activated()
      end
    end
  end

  R["1014"] = function()
    local made = L.field("Cp", "SKCreateTime")
    cmd("GetValue(Cp,NewSK,Sm4New,Found)")
    local key = get("Found") == 0 and get("Sm4New") or ""
    if not made or #made ~= 17 or not made:match("^%d+$") or #key ~= 16 or not key:match("^[0-9A-Za-z]+$") then
      set("Sm4New", "")
      return 3
    end
    return 1, function()
      cmd("SetKey(Sm4New,KeyOk)")
      if get("KeyOk") == 0 then
        set("Sm4Key", get("Sm4New"))
        set("Sm4KeyTime", made)
        next_key_ask = 0
        L.note("key changed")
        print("key of " .. made .. " in use")
      else
        print("the driver did not take the new key; the old one stays")
      end
      set("Sm4New", "")
    end
  end

  -- A sample kept in the next bottle (VaseNo 1..99), reported as a 3015.
  -- The i43 items are this station's reading of the retained-sample
  -- information: start and end of sampling, volume (mL), storage
  -- temperature (degrees C), what started it (1 the platform), the factor,
  -- the state (1 kept).
  local vase_no = 0
  R["3022"] = function()
    local f = L.named_factor()
    vase_no = vase_no % 99 + 1
    local n = vase_no
    return 1, function()
      local now = L.station_time_text()
      V.upload("3015", "DataTime=" .. now .. ";VaseNo=" .. n .. ";i43001-Info=" .. now .. ";i43002-Info=" .. now ..
               ";i43003-Info=500;i43004-Info=4.0;i43005-Info=1;i43006-Info=" .. (f and f.code or "") ..
               ";i43007-Info=1")
    end
  end

  R["3024"] = function()
    local f = L.named_factor()
    if not f then return 3 end
    print("standard-sample check of " .. f.code)
    L.note("standard-sample check of " .. f.code)
    return 1
  end

  -- ---------------------------------------------------------------- start and timers

  local activating, next_activation = false, 0
  local function activation_request()
    local qn = L.next_qn()
    local cp = "i23005-Info=" .. fp.i23005 .. ";i23006-Info=" .. fp.i23006 .. ";i23007-Info=" .. fp.i23007 ..
               ";i23008-Info=" .. fp.i23008
    L.send_awaiting(qn, L.header(qn, S.st, "1001", V.flag.upload) .. ";CP=&&" .. cp .. "&&", {
      on_answer = function()
        -- The platform knows us now; its 1002 may take an operator's while.
        -- Ask again only after a heartbeat period without it.
        activating = false
        next_activation = now_ms() + math.max(1, get("CfgHeartbeat") or 60) * 1000
        print("activation: 1001 answered; waiting for the platform's 1002")
      end,
      activation = true,
    })
    activating = true
  end

  V.start = function(announce)
    if cmd("SetEncoding(" .. S.encoding .. ",EncOk)") ~= 0 or get("EncOk") ~= 0 then
      print("the driver did not take the encoding " .. S.encoding)
    end
    if S.encrypted and (cmd("SetEncrypted(" .. S.encrypted .. ",EncOk)") ~= 0 or get("EncOk") ~= 0) then
      print("the driver did not take the encrypted CNs " .. S.encrypted)
    end
    local has_key = (get("Sm4Key") or "") ~= ""
    if cmd("SetKey(Sm4Key,KeyOk)") ~= 0 or get("KeyOk") ~= 0 then
      print("the driver did not take Sm4Key (16 characters or 32 hexadecimal digits): frames go unencrypted")
      has_key = false
    elseif has_key then
      print("SM4 key in use")
    end
    if has_key and not key_made_ms() then
      local ms = L.station_ms()
      set("Sm4KeyTime", os.date("%Y%m%d%H%M%S", ms // 1000) .. string.format("%03d", ms % 1000))
    end
    V.activated = announce
    if (get("Mn") or "") == "" then
      V.quiet = true
      print("no MN: asking the platform for activation (1001)")
      activation_request()
    else
      announce()
    end
  end

  local given_up = V.given_up
  V.given_up = function(p)
    if p.activation then
      activating = false
      next_activation = now_ms() + math.max(1, get("CfgHeartbeat") or 60) * 1000
      return
    end
    given_up(p)
  end

  local next_beat = now_ms() + math.max(1, get("CfgHeartbeat") or 60) * 1000
  V.tick = function(ms)
    if ms >= next_beat then
      next_beat = ms + math.max(1, get("CfgHeartbeat") or 60) * 1000
      L.send(L.header(L.next_qn(), S.st, "9015", V.flag.upload) .. ";CP=&&&&")
    end
    if V.quiet and not activating and ms >= next_activation then activation_request() end
    -- Up to 5 of the backlog each turn, once answers come again.
    local n = 0
    while link_seen and #backlog > 0 and n < 5 and not V.quiet do
      local p = table.remove(backlog, 1)
      V.upload(p.cn, p.cp, true, p.st)
      n = n + 1
    end
    local made = key_made_ms()
    if made and (get("Sm4Key") or "") ~= "" and ms >= next_key_ask and not V.quiet then
      local age_days = (L.station_ms() - made) * L.scale() / 86400000
      if age_days > S.key_max_age_days then
        next_key_ask = ms + day_ms()
        print("key older than " .. S.key_max_age_days .. " days: asking for a new one (1014)")
        local qn = L.next_qn()
        L.send_awaiting(qn, L.header(qn, S.st, "1014", V.flag.upload) .. ";CP=&&SKCreateTime=" ..
                        get("Sm4KeyTime") .. "&&")
      end
    end
  end
end
