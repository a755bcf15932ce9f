"""What an installation holds: `make install` into a temporary DESTDIR and
PREFIX, and the Debian package built by CPack and unpacked with dpkg-deb -x.
Each installed program answers --version as the build does, and the installed
quarn takes the installed demo for --try."""
import gzip
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

from quarnkit import DEMO, QUARN

REPO = Path(__file__).resolve().parents[2]
BUILD = QUARN.parent
TOOLS = ["igmcheck", "quarn"]


@pytest.fixture(scope="module", autouse=True)
def cmake_build_tree():
    if not (BUILD / "CMakeCache.txt").is_file():
        pytest.skip(f"{QUARN} is not in a CMake build tree")


def version(program):
    result = subprocess.run([str(program), "--version"], capture_output=True, timeout=20,
                            stdin=subprocess.DEVNULL)
    assert result.returncode == 0 and result.stderr == b"", result
    return result.stdout.decode()


def files_under(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file())


def assert_tries_with_the_installed_demo(prefix, work):
    """bin/quarn --try takes its host data from the demo installed beside it."""
    folder = work / "igms"
    folder.mkdir()
    (folder / "A.ZOR").write_bytes(b"Zorvane IGM Script\r\nA\r\nA1.IGM\r\n")
    temp = work / "tmp"
    temp.mkdir()
    # Keys from a pipe: a headless local visit that leaves at the floor prompt.
    result = subprocess.run([str(prefix / "bin/quarn"), "--try", str(folder)], input=b"X\r\r",
                            capture_output=True, timeout=20, env={"TMPDIR": str(temp)})
    assert result.returncode == 0, result
    demo = (prefix / "share/quarn/demo").resolve()
    assert f"host data from {demo}\n" in result.stdout.decode(), result.stdout.decode()


def assert_installation(prefix, work):
    """prefix holds every program of the build, its docs and the demo."""
    assert sorted(os.listdir(prefix / "bin")) == TOOLS
    for tool in TOOLS:
        assert version(prefix / "bin" / tool) == version(BUILD / tool), tool
    assert re.fullmatch(r"quarn 1\.1b \(build \d+\.\d+\.\d+[^)\n]*\)\n", version(prefix / "bin/quarn"))
    assert re.fullmatch(r"igmcheck 1\.1b\b[^\n]*\n", version(prefix / "bin/igmcheck"))
    docs = prefix / "share/doc/quarn"
    expected = sorted(["README.md", "copyright", "changelog.gz"] +
                      [p.name for p in (REPO / "docs").glob("*.md")])
    assert sorted(os.listdir(docs)) == expected
    assert "License: Expat" in (docs / "copyright").read_text()
    assert gzip.decompress((docs / "changelog.gz").read_bytes()).startswith(b"quarn (")
    # Man pages compressed, each the page of the tree.
    manuals = sorted(p.name for p in (REPO / "docs").glob("*.1"))
    assert sorted(os.listdir(prefix / "share/man/man1")) == [m + ".gz" for m in manuals]
    for manual in manuals:
        packed = (prefix / "share/man/man1" / (manual + ".gz")).read_bytes()
        assert gzip.decompress(packed) == (REPO / "docs" / manual).read_bytes()
    # Stripped: the debug information stays in the build tree.
    for tool in TOOLS:
        sections = subprocess.run(["readelf", "-S", str(prefix / "bin" / tool)],
                                  capture_output=True, check=True).stdout.decode()
        assert ".debug_info" not in sections and ".symtab" not in sections, tool
    demo = prefix / "share/quarn/demo"
    assert files_under(demo) == files_under(DEMO)
    assert (demo / "node0/MODEM.CFG").read_bytes() == (DEMO / "node0/MODEM.CFG").read_bytes()
    # The installed program finds its own docs for --help.
    help_text = subprocess.run([str(prefix / "bin/quarn"), "--help"], capture_output=True,
                               timeout=20, stdin=subprocess.DEVNULL).stdout.decode()
    assert str(docs) + "/" in help_text, help_text
    assert_tries_with_the_installed_demo(prefix, work)


def test_make_install_honours_prefix_and_destdir(tmp_path):
    dest = tmp_path / "dest"
    result = subprocess.run(["make", "-s", "-C", str(REPO), "install", f"BUILD={BUILD}",
                             f"DESTDIR={dest}", "PREFIX=/opt/quarn", "JOBS=2"],
                            capture_output=True, timeout=600)
    assert result.returncode == 0, result.stderr.decode()
    assert os.listdir(dest) == ["opt"]
    assert_installation(dest / "opt/quarn", tmp_path)


def test_debian_package_unpacks_to_a_working_installation(tmp_path):
    out = tmp_path / "package"
    result = subprocess.run(["cpack", "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"),
                             "-B", str(out)], capture_output=True, timeout=600, cwd=BUILD)
    assert result.returncode == 0, result.stdout.decode() + result.stderr.decode()
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                          check=True).stdout.decode().strip()
    build_version = version(QUARN).split("(build ")[1].split()[0].rstrip(")")
    deb = out / f"quarn_{build_version}_{arch}.deb"
    assert deb.is_file(), os.listdir(out)

    # Its dependencies are the packages of the libraries the program links.
    depends = subprocess.run(["dpkg-deb", "-f", str(deb), "Depends"], capture_output=True,
                             check=True).stdout.decode()
    named = {d.strip().split()[0] for d in depends.split(",")}
    linked = re.findall(r"=> (\S+)", subprocess.run(["ldd", str(QUARN)], capture_output=True,
                                                     check=True).stdout.decode())
    owners = set()
    for library in linked:
        owner = subprocess.run(["dpkg", "-S", os.path.realpath(library)], capture_output=True)
        if owner.returncode != 0:  # the merged /usr: dpkg knows the /lib path
            owner = subprocess.run(["dpkg", "-S", library], capture_output=True, check=True)
        owners.add(owner.stdout.decode().split(":")[0])
    assert owners and owners == named, (owners, depends)

    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    assert_installation(root / "usr", tmp_path)
    assert_lintian_finds_no_error(deb)


def assert_lintian_finds_no_error(deb):
    """lintian (installed here when run as root) reports no error."""
    if shutil.which("lintian") is None and os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "-qq", "lintian"], capture_output=True,
                       env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"}, timeout=600)
    if shutil.which("lintian") is None:
        pytest.skip("no lintian: apt-get install lintian")
    result = subprocess.run(["lintian", "--no-tag-display-limit", str(deb)], capture_output=True,
                            timeout=300)
    found = [line for line in result.stdout.decode().splitlines()
             if line.startswith("E: ")]
    assert found == [], result.stdout.decode()
