import pathlib
import sys

# The parse tests share parse_helpers.py, imported by name from this folder.
sys.path.insert(0, str(pathlib.Path(__file__).parent))
