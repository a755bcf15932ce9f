"""The older name of quarnkit.play, for tests written against it."""
from quarnkit.play import *  # noqa: F401,F403
