"""The older name of quarnkit.telnet (and the channel helpers it offered)."""
from quarnkit.channels import memory_kib, tcp_pair  # noqa: F401
from quarnkit.telnet import *  # noqa: F401,F403
