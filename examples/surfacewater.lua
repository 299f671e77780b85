-- A surface-water quality station (ST=21) on a river section: water
-- temperature, pH, dissolved oxygen, conductivity, turbidity, the
-- permanganate index and ammonia nitrogen. It measures the water, it does
-- not discharge it: no flow and no Cou. The dialogue with the platform is in
-- hj212_station.lua. Units and data formats are the standard's defaults
-- for each factor (its table B.1).
include("hj212_station.lua")

station {
  name = "surface-water section",
  st = "21",
  factors = {
    {code = "w01010", var = "WaterTemp", format = "N3.1", no_cou = true},  -- water temperature, degrees C
    {code = "w01001", var = "Ph", format = "N2.2", no_cou = true},         -- pH
    {code = "w01009", var = "Do", format = "N3.1", no_cou = true},         -- dissolved oxygen, mg/L
    {code = "w01014", var = "Cond", format = "N5.1", no_cou = true},       -- conductivity, uS/cm
    {code = "w01003", var = "Turb", format = "N4.1", no_cou = true},       -- turbidity, NTU
    {code = "w01019", var = "CodMn", format = "N3.1", no_cou = true},      -- permanganate index, mg/L
    {code = "w21003", var = "Nh3", format = "N4.2", no_cou = true},        -- NH3-N, mg/L
  },
  devices = {"SB1"},  -- the sampling and pretreatment unit
}
