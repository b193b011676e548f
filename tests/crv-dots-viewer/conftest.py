# The viewer fixtures for every suite of this folder.
from viewer_fixture import viewer_setup  # noqa: F401
