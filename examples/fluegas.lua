-- A flue-gas stack (ST=31): SO2, NOx, particulate matter (also converted
-- to the reference O2), O2, flue-gas temperature and flow, and its
-- desulphurisation and denitrification plants. The dialogue with the
-- platform is in hj212_station.lua. Units and data formats are the
-- standard's defaults for each factor (its table B.2).
include("hj212_station.lua")

station {
  name = "flue-gas stack",
  st = "31",
  -- Cou of a pollutant: mg/m3 times m3 is mg; in kg.
  cou_scale = 0.000001,
  -- The flow is in m3/s; its Cou, the volume, in m3.
  flow_to_m3 = 1,
  -- Concentrations are also sent converted to the reference O2 of the
  -- emission standard the stack answers to: 6 % is that of a coal-fired
  -- power boiler (GB 13223); an oil or gas boiler has another.
  reference_o2 = 6,
  factors = {
    {code = "a21026", var = "So2", format = "N5.2", zs = true},           -- SO2, mg/m3
    {code = "a21002", var = "Nox", format = "N5.1", zs = true},           -- NOx, mg/m3
    {code = "a34013", var = "Dust", format = "N4", zs = true},            -- particulate matter, mg/m3
    {code = "a19001", var = "O2", format = "N3.1", no_cou = true, o2 = true},  -- O2, %
    {code = "a01012", var = "GasTemp", format = "N3.1", no_cou = true},   -- flue-gas temperature, °C
    {code = "a00000", var = "GasFlow", format = "N6.1", flow = true},     -- flue-gas flow, m3/s
  },
  devices = {"SB1", "SB2"},  -- desulphurisation, denitrification
}
