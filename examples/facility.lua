-- A facility's electricity and key production conditions, an HJ 212-2025
-- station: the power drawn by a production facility (a kiln) and by its
-- treatment facilities (desulphurisation, dust removal) under ST=44, and
-- the kiln's key production conditions under ST=45, among them a
-- character value (the kiln's state, p99101-Rtd=N or St). The codes'
-- numbering within d20/d30/p is this example's own (see the README).
-- The dialogue with the platform is in hj212_station.lua and, for 2025,
-- hj212_station_2025.lua.
include("hj212_station_2025.lua")

station {
  name = "kiln facility",
  protocol = "2025",
  st = "44",
  encoding = "UTF-8",
  factors = {
    {code = "d20001", var = "KilnPower", format = "N6.1", no_cou = true},   -- kiln (production), kW
    {code = "d20002", var = "MillPower", format = "N6.1", no_cou = true},   -- raw mill (production), kW
    {code = "d30001", var = "DesulPower", format = "N6.1", no_cou = true},  -- desulphurisation (treatment), kW
    {code = "d30002", var = "DustPower", format = "N6.1", no_cou = true},   -- dust removal (treatment), kW
  },
  conditions = {
    st = "45",
    items = {
      {code = "p99101", var = "KilnState"},                    -- kiln state: N running, St stopped, B banked
      {code = "p11a01", var = "KilnTemp", format = "N4.1"},    -- kiln temperature, degrees C
      {code = "p11a02", var = "FeedRate", format = "N4.1"},    -- raw-meal feed, t/h
    },
  },
  devices = {"SB1", "SB2"},  -- desulphurisation, dust removal
}
