-- A flue-gas stack (ST=31): SO2, NOx, particulate matter, O2, flue-gas
-- temperature and flow. The dialogue with the platform is in
-- hj212_station.lua.
include("hj212_station.lua")

station {
  name = "flue-gas stack",
  st = "31",
  -- Cou of a pollutant: mg/m3 times m3 is mg; in kg.
  cou_scale = 0.000001,
  factors = {
    {code = "a21026", var = "So2"},                     -- SO2, mg/m3
    {code = "a21002", var = "Nox"},                     -- NOx, mg/m3
    {code = "a34013", var = "Dust"},                    -- particulate matter, mg/m3
    {code = "a19001", var = "O2", no_cou = true},       -- O2, %
    {code = "a01012", var = "GasTemp", no_cou = true},  -- flue-gas temperature, °C
    {code = "a00000", var = "GasFlow", flow = true},    -- flue-gas flow, m3/h
  },
}
