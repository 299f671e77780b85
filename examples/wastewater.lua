-- A wastewater outlet (ST=32): COD, ammonia nitrogen, pH and the flow.
-- The dialogue with the platform is in hj212_station.lua.
include("hj212_station.lua")

station {
  name = "wastewater outlet",
  st = "32",
  -- Cou of a pollutant: mg/L times m3 is g; in kg.
  cou_scale = 0.001,
  factors = {
    {code = "w01018", var = "Cod"},                  -- COD, mg/L
    {code = "w21003", var = "Nh3"},                  -- NH3-N, mg/L
    {code = "w01001", var = "Ph", no_cou = true},    -- pH
    {code = "w00000", var = "Flow", flow = true},    -- flow, m3/h
  },
}
