"""What the integration tests and the measuring scripts share: frames, the
tools' processes and a rig of the built tools. Found through sys.path on the
repository's tests/ folder."""

from .cases import run_case
from .frames import crc16, escape, frame, station_frame, unescape
from .proc import TIME, Proc, of
from .rig import Rig, station_project

__all__ = ["TIME", "Proc", "Rig", "crc16", "escape", "frame", "of", "run_case", "station_frame", "station_project",
           "unescape"]
