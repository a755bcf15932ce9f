"""What a terminal shows, as pyte renders it: the local screen (with the
alternate screen kept apart from what follows it) and the caller's, each cell
in PC colours."""
import re

import pyte

# PC console colours by pyte's names for the eight ANSI colours; a bold
# character is the bright twin.
PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3,
             "red": 4, "magenta": 5, "brown": 6, "white": 7}
# xterm's colour indexes 0-7 in PC order, for pyte's hex names of ESC[38;5;Nm.
XTERM_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


class PcScreen(pyte.Screen):
    """pyte.Screen that keeps bright colours apart. pyte turns ESC[9Xm into
    bold + the base colour and keeps the bold through a later ESC[3Xm, where a
    terminal shows the normal colour; here ESC[9Xm and ESC[10Xm become the
    256-colour indexes 8-15 instead."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        out, i = [], 0
        while i < len(attrs):
            a = attrs[i]
            if a in (38, 48):  # its parameters are no colours of their own
                take = 3 if i + 1 < len(attrs) and attrs[i + 1] == 5 else 5
                out += attrs[i:i + take]
                i += take
                continue
            if 90 <= a <= 97:
                out += [38, 5, a - 90 + 8]
            elif 100 <= a <= 107:
                out += [48, 5, a - 100 + 8]
            else:
                out.append(a)
            i += 1
        super().select_graphic_rendition(*out, **kwargs)


# How the drawing library leaves the alternate screen on an xterm.
LEAVE_ALTERNATE = b"\x1b[?1049l"


class LocalTerminal:
    """What the node's terminal shows. pyte has no alternate screen: the drawing
    is rendered up to where the program leaves it, and what follows (the last
    screen, printed as text once the terminal is back to normal) is kept apart,
    as a real terminal shows it apart."""

    def __init__(self, screen):
        self.screen = screen
        self._stream = pyte.ByteStream(screen)
        self._held = b""        # a part of LEAVE_ALTERNATE, maybe
        self.after_exit = None  # what the terminal got after the drawing ended

    def feed(self, data):
        if self.after_exit is not None:
            self.after_exit += data
            return
        data = self._held + data
        at = data.find(LEAVE_ALTERNATE)
        if at >= 0:
            self._stream.feed(data[:at])
            self.after_exit = bytearray(data[at + len(LEAVE_ALTERNATE):])
            self._held = b""
            return
        keep = next((n for n in range(len(LEAVE_ALTERNATE) - 1, 0, -1)
                     if data.endswith(LEAVE_ALTERNATE[:n])), 0)
        self._held = data[len(data) - keep:] if keep else b""
        self._stream.feed(data[:len(data) - keep])

    def last_screen_text(self):
        """The text the terminal got after the drawing ended, colours removed."""
        text = bytes(self.after_exit or b"").decode("utf-8", "replace")
        return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\r", "", text)


def pc_colour(name, bold, fg):
    if name == "default":
        return 7 if fg else 0
    if name in PC_COLOUR:
        base = PC_COLOUR[name]
    else:
        index = pyte.graphics.FG_BG_256.index(name)
        if index >= 16:
            raise AssertionError(f"colour {name} is not one of the 16 PC colours")
        base, bold = XTERM_TO_PC[index % 8], bold or index >= 8
    return base + 8 if fg and bold else base


class ScreenShot:
    """A copy of a pyte screen: the rows' text and each cell's PC colours."""

    def __init__(self, screen):
        self.rows = list(screen.display)
        self.cells = []
        for r in range(screen.lines):
            line = screen.buffer[r]
            self.cells.append([(line[c].data,
                                pc_colour(line[c].fg, line[c].bold, fg=True),
                                pc_colour(line[c].bg, False, fg=False))
                               for c in range(screen.columns)])

    def row(self, n):
        """Row n (1-based) without trailing blanks."""
        return self.rows[n - 1].rstrip()

    def find(self, text):
        """(row, col), 1-based, of the first place the text is shown."""
        for r, row in enumerate(self.rows, start=1):
            c = row.find(text)
            if c >= 0:
                return r, c + 1
        raise AssertionError(f"{text!r} not on the screen\n" + self.dump())

    def colour_at(self, row, col):
        """(foreground, background) of a cell."""
        _, fg, bg = self.cells[row - 1][col - 1]
        return fg, bg

    def colours_of(self, text):
        """The set of colours of the characters of the first shown `text`
        (blanks left out: their foreground cannot be seen)."""
        row, col = self.find(text)
        return {self.colour_at(row, col + i) for i, c in enumerate(text) if c != " "}

    def dump(self):
        return "\n".join(f"{i:2}|{row}|" for i, row in enumerate(self.rows, 1))
