"""The command line of the fixture makers: print the text, or with
--check FILE fail when the checked-in file differs from it."""
import sys


def write_or_check(text, argv=None):
    argv = sys.argv if argv is None else argv
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2]) as f:
            if f.read() != text:
                sys.exit("%s is out of date: rerun %s" % (argv[2], argv[0]))
        sys.exit(0)
    sys.stdout.write(text)
