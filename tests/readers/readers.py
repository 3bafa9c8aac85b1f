#!/usr/bin/python3
"""Runs real NEXUS readers on files written by trevask-cli.

  readers.py make  --cli CLI --gen GEN --out DIR    write every case's file into DIR
  readers.py check --dir DIR --case CASE --reader READER --expect OUTCOME
  readers.py table --dir DIR [--expected FILE]      markdown table of what each reader does

An outcome is "reads" (the reader takes the file and finds the taxa, characters and,
where it keeps them, the character sets that the file states), "rejects" (it stops
with an error) or "misreads" (it takes the file but finds other numbers).
`check` exits 0 when the reader does what is expected, 1 when not, 77 when the reader
is not installed. Run it with Debian's python3, which has Biopython.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

import ready

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SKIP = 77

# ---------------------------------------------------------------- the cases

EXAMPLES = sorted(os.path.join(ROOT, "examples", f) for f in os.listdir(os.path.join(ROOT, "examples"))
                  if f.endswith(".fas"))
GENE = [os.path.join(ROOT, "tests", "data", f) for f in ("gene1.fas", "gene2.fas")]
STUDY = [os.path.join(ROOT, "tests", "data", "study", f) for f in ("rbcL.fas", "matK.fas", "ITS.fas")]
PROTEIN = [os.path.join(ROOT, "tests", "data", "protein", f) for f in ("cytb.faa", "nd5.faa")]
NO_GAP = ">Alpha\nACGTACGTAC\n>Beta\nACGTACGTAC\n>Gamma\nACGTTCGTAC\n>Delta\nACGTTCGTAC\n"

# Small datasets that each show one thing.
NAMED = {
    "utf8": b">\xc3\xa9t\xc3\xa9\nAC--GTAC\n>\xce\xb1\xce\xb2\nAC--GTAC\n>b\nACGAGTAC\n>d\nACGAGTAC\n",
    "latin1": b">caf\xe9\nAC--GTAC\n>Beta\nAC--GTAC\n>b\nACGAGTAC\n>d\nACGAGTAC\n",
    "lowercase": b">Alpha\nAC--GTAC\n>Beta\nAC--GTAC\n>Gamma\nACGnGTAC\n>Delta\nACGAGTAC\n",
    "semicolon": b">Alpha\nAC--GTAC\n>Beta;2\nAC--GTAC\n>Gamma\nACGAGTAC\n>Delta\nACGAGTAC\n",
    "quote": b">Alpha\nAC--GTAC\n>O'Brien\nAC--GTAC\n>Gamma\nACGAGTAC\n>Delta\nACGAGTAC\n",
    "bracket": b">Alpha\nAC--GTAC\n>Beta[2\nAC--GTAC\n>Gamma\nACGAGTAC\n>Delta\nACGAGTAC\n",
    "hyphen": b">Alpha\nAC--GTAC\n>uce-553_Genus\nAC--GTAC\n>Gamma\nACGAGTAC\n>Delta\nACGAGTAC\n",
}

# name: (what it shows, how it is made)
CASES = {
    "examples": ("the bundled examples, gaps coded", ("cli", [], "examples")),
    "examples_no_gaps": ("the examples with --no-gaps", ("cli", ["--no-gaps"], "examples")),
    "examples_outgroup": ("the examples with --outgroup 2 (PAUP block)", ("cli", ["--outgroup", "2"], "examples")),
    "symbols_1_0_q": ("--present 1 --absent 0 --unknown ? (SYMBOLS=\"0 1\")",
                      ("cli", ["--present", "1", "--absent", "0", "--unknown", "?"], "gene")),
    "unknown_N": ("--unknown N (MISSING=N) on data that holds '?'", ("cli", ["--unknown", "N"], "gene")),
    "generated": ("3 generated datasets, 50 taxa x 2000 columns, no '?'/'n'/'N'",
                  ("cli", [], ("gen", ["--missing", "0"]))),
    "generated_missing": ("3 generated datasets with '?', 'n' and 'N' in them",
                          ("cli", [], ("gen", ["--missing", "1"]))),
    "no_gap_first": ("a first dataset without gaps, gaps coded: name-only gap rows and the range 11-10",
                     ("cli", [], "nogap_first")),
    "no_gap_last": ("a last dataset without gaps: the name-only gap rows end the matrix, range 25-24",
                    ("cli", [], "nogap_last")),
    "empty_range_inside": ("no_gap_first with the name-only rows taken out by hand: only the range 11-10 is left",
                           ("derived", "no_gap_first", "drop_name_rows")),
    "empty_range_at_end": ("no_gap_last with the name-only rows taken out by hand: only the range 25-24 "
                           "(past the last column) is left", ("derived", "no_gap_last", "drop_name_rows")),
    "name_rows_inside": ("no_gap_first with the empty range taken out by hand: only the name-only rows "
                         "(followed by more data) are left", ("derived", "no_gap_first", "drop_empty_ranges")),
    "name_rows_at_end": ("no_gap_last with the empty range taken out by hand: only the name-only rows "
                         "(at the end of the matrix) are left", ("derived", "no_gap_last", "drop_empty_ranges")),
    "lowercase_n": ("a lower-case 'n' in a sequence (read as an unknown base)", ("cli", [], "lowercase")),
    "bracket_in_path": ("a dataset path holding a lone ']' (written ')' in the [Datafile: ] comment)",
                        ("cli", [], "bracket_path")),
    "name_with_semicolon": ("a taxon name holding ';' (written quoted)", ("cli", [], "semicolon")),
    "name_with_quote": ("a taxon name holding a single quote, O'Brien", ("cli", [], "quote")),
    "name_with_bracket": ("a taxon name holding a lone '[' (written quoted)", ("cli", [], "bracket")),
    "name_with_hyphen": ("a taxon name holding '-', uce-553_Genus (written quoted)", ("cli", [], "hyphen")),
    "high_bytes_utf8": ("taxon names in UTF-8 (bytes above 0x7F)", ("cli", [], "utf8")),
    "high_bytes_latin1": ("a taxon name in Latin-1 (a byte above 0x7F that is not UTF-8)", ("cli", [], "latin1")),
    "match_names": ("3 loci matched by name (--match-names): rows of '?' for the taxa each lacks",
                    ("cli", ["--match-names"], "study")),
    "protein": ("2 protein alignments (--datatype protein, DATATYPE=PROTEIN)", ("cli", ["--datatype", "protein"], "protein")),
    "protein_without_options": ("protein with the OPTIONS line taken out by hand", ("derived", "protein", "drop_options")),
    "examples_without_options": ("examples with the OPTIONS GAPMODE=MISSING line taken out by hand",
                                 ("derived", "examples", "drop_options")),
    "outgroup_without_options": ("examples_outgroup with the OPTIONS line taken out by hand",
                                 ("derived", "examples_outgroup", "drop_options")),
}


def write(path, text, mode="w"):
    with open(path, mode) as f:
        f.write(text)


def datasets_for(kind, work, gen):
    if kind == "examples":
        return EXAMPLES
    if kind == "gene":
        return GENE
    if kind == "study":
        return STUDY
    if kind == "protein":
        return PROTEIN
    if kind in ("nogap_first", "nogap_last"):
        write(os.path.join(work, "nogap.fas"), NO_GAP)
        both = [os.path.join(work, "nogap.fas"), GENE[0]]
        return both if kind == "nogap_first" else both[::-1]
    if kind == "bracket_path":
        folder = os.path.join(work, "run]1")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(GENE[0], os.path.join(folder, "gene1.fas"))
        return [os.path.join(folder, "gene1.fas")]
    if isinstance(kind, str) and kind in NAMED:
        path = os.path.join(work, kind + ".fas")
        write(path, NAMED[kind], "wb")
        return [path]
    tool, options = kind
    out = os.path.join(work, "gen" + "".join(options))
    subprocess.run([gen, "--taxa", "50", "--columns", "2000", "--seed", "1", "--datasets", "3", "--out", out]
                   + options, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return sorted(os.path.join(out, f) for f in os.listdir(out))


def drop_name_rows(text):
    """Takes out every gap-state block whose rows hold only names and blanks."""
    block = re.compile(r"\[GAPMATRIX: [^\]]*\]\n((?:[^\n]*\n)*?)(?=\n\[GAPLIST)")
    return block.sub(lambda m: m.group(0) if re.search(r"\S +\S", m.group(1)) else "", text)


def drop_empty_ranges(text):
    empty = [m.group(1) for m in re.finditer(r"\tcharset (\w+) = (\d+)-(\d+);\n", text) if int(m.group(3)) < int(m.group(2))]
    for name in empty:
        text = re.sub(r"\tcharset %s = \d+-\d+;\n" % name, "", text)
        text = text.replace(name + " ", "")
    return text


def drop_options(text):
    return text.replace("\tOPTIONS GAPMODE=MISSING;\n", "")


def make(cli, gen, out):
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, SOURCE_DATE_EPOCH="1267434307")
    for name, (_, recipe) in CASES.items():
        target = os.path.join(out, name + ".nex")
        if recipe[0] == "cli":
            paths = datasets_for(recipe[2], out, gen)
            subprocess.run([cli] + recipe[1] + ["-o", target, "--"] + paths, check=True, env=env,
                           stderr=subprocess.DEVNULL)
        else:
            with open(os.path.join(out, recipe[1] + ".nex"), "rb") as f:
                text = f.read().decode("latin-1")
            write(target, globals()[recipe[2]](text).encode("latin-1"), "wb")
    ready.make(cli, gen, out)
    print("readers: wrote %d case files and %d cases of files for other programs in %s" % (len(CASES), len(ready.CASES), out))


# ---------------------------------------------------------------- what a file states

def expand(value, sets):
    """Columns of a set description such as '1-12', '13 14' or 'region1_gaps region2_gaps'."""
    columns = set()
    for token in value.split():
        m = re.fullmatch(r"(\d+)-(\d+)", token)
        if m:
            columns.update(range(int(m.group(1)), int(m.group(2)) + 1))
        elif token.isdigit():
            columns.add(int(token))
        else:
            columns.update(sets.get(token.lower(), set()))
    return columns


def stated(path):
    """Taxa, characters and character sets as the file itself states them."""
    text = open(path, "rb").read().decode("latin-1")
    m = re.search(r"DIMENSIONS NTAX=(\d+)  NCHAR=(\d+);", text)
    sets = {}
    for name, value in re.findall(r"\tcharset (\w+) = ([^;]*);", text):
        sets[name.lower()] = expand(value, sets)
    return int(m.group(1)), int(m.group(2)), sets


# ---------------------------------------------------------------- the readers
# Each returns (taxa, characters, sets or None) or raises ReaderError.

class ReaderError(Exception):
    pass


def run(command, **kw):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300, **kw)


def first_error(output):
    lines = [l.strip() for l in output.decode("latin-1").splitlines() if l.strip()]
    for i, line in enumerate(lines):
        if "rror" in line:
            return " ".join(lines[i:i + 2])[:200]
    return (lines[-1] if lines else "no output")[:200]


def read_ncl(path):
    result = run(["NEXUSnormalizer", path])
    if result.returncode != 0:
        raise ReaderError(first_error(result.stdout))
    out = result.stdout.decode("latin-1")
    sets = {}
    for name, value in re.findall(r"CHARSET (\w+) = ([^;]*);", out):
        sets[name.lower()] = expand(value, sets)
    ntax = re.search(r"NTax = (\d+)", out)
    nchar = re.search(r"NChar=(\d+)", out)
    return int(ntax.group(1)), int(nchar.group(1)), sets


def read_bio_nexus(path):
    from Bio.Nexus import Nexus
    try:
        n = Nexus.Nexus(path)
    except Exception as e:
        raise ReaderError("%s: %s" % (type(e).__name__, str(e)[:160]))
    return n.ntax, n.nchar, {k.lower(): {c + 1 for c in v} for k, v in n.charsets.items()}


def read_bio_alignio(path):
    from Bio import AlignIO
    try:
        a = AlignIO.read(path, "nexus")
    except Exception as e:
        raise ReaderError("%s: %s" % (type(e).__name__, str(e)[:160]))
    return len(a), a.get_alignment_length(), None


def read_iqtree(path):
    with tempfile.TemporaryDirectory() as work:
        # The simplest model of the file's data type: IQ-TREE takes JC for DNA only.
        model = "Poisson" if b"DATATYPE=PROTEIN" in open(path, "rb").read(4096) else "JC"
        result = run(["iqtree2", "-s", path, "-n", "0", "-m", model, "-nt", "1", "--redo", "-quiet",
                      "--prefix", os.path.join(work, "run")])
        log = open(os.path.join(work, "run.log"), "rb").read() if os.path.exists(os.path.join(work, "run.log")) else b""
    if result.returncode != 0:
        raise ReaderError(first_error(log + result.stdout))
    m = re.search(r"Alignment has (\d+) sequences with (\d+) columns", log.decode("latin-1"))
    return int(m.group(1)), int(m.group(2)), None


def read_mrbayes(path):
    # MrBayes reads the file with "execute" from its command line, in its own folder.
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(path, os.path.join(work, "data.nex"))
        result = run(["mb"], input=b"set autoclose=yes nowarn=yes\nexecute data.nex\nquit\n", cwd=work)
    out = result.stdout.decode("latin-1")
    if "Error" in out or result.returncode != 0:
        raise ReaderError(first_error(result.stdout))
    m = re.search(r"Defining new matrix with (\d+) taxa and (\d+) characters", out)
    if not m:
        raise ReaderError("no matrix defined")
    return int(m.group(1)), int(m.group(2)), None


APE = """x <- tryCatch(ape::read.nexus.data(commandArgs(TRUE)[1]), error = function(e) { cat("ERROR:", conditionMessage(e), "\\n"); quit(status = 1) })
cat("taxa", length(x), "\\nchars", paste(unique(sapply(x, length)), collapse = ","), "\\n")"""


def read_ape(path):
    result = run(["Rscript", "-e", APE, path])
    out = result.stdout.decode("latin-1")
    if result.returncode != 0:
        raise ReaderError(first_error(result.stdout))
    chars = re.search(r"chars ([\d,]*)", out).group(1)
    return int(re.search(r"taxa (\d+)", out).group(1)), int(chars) if chars.isdigit() else -1, None


def has_module(name):
    try:
        __import__(name)
        return True
    except ImportError:
        return False


# name: (function, what it is, whether it is installed)
READERS = {
    "ncl": (read_ncl, "NCL NEXUSnormalizer (ncl-tools)", lambda: shutil.which("NEXUSnormalizer")),
    "biopython-nexus": (read_bio_nexus, "Biopython Bio.Nexus", lambda: has_module("Bio")),
    "biopython-alignio": (read_bio_alignio, "Biopython AlignIO 'nexus'", lambda: has_module("Bio")),
    "iqtree": (read_iqtree, "IQ-TREE 2 (iqtree2 -s)", lambda: shutil.which("iqtree2")),
    "mrbayes": (read_mrbayes, "MrBayes (mb, execute)", lambda: shutil.which("mb")),
    "ape": (read_ape, "R ape read.nexus.data", lambda: shutil.which("Rscript") and
            run(["Rscript", "-e", "library(ape)"]).returncode == 0),
}


def outcome(reader, path):
    """('reads' | 'rejects' | 'misreads', detail)."""
    taxa, chars, sets = stated(path)
    try:
        got_taxa, got_chars, got_sets = READERS[reader][0](path)
    except ReaderError as e:
        return "rejects", str(e)
    if (got_taxa, got_chars) != (taxa, chars):
        return "misreads", "found %d taxa, %d characters; the file states %d and %d" % (got_taxa, got_chars, taxa, chars)
    if got_sets is not None:
        wrong = sorted(k for k in sets if got_sets.get(k, set()) != sets[k])
        if wrong:
            return "misreads", "character sets differ: " + ", ".join(wrong)
    return "reads", "%d taxa, %d characters%s" % (taxa, chars, ", sets match" if got_sets is not None else "")


def check(directory, case, reader, expect):
    known = ready.READERS if reader in ready.READERS else READERS
    if not known[reader][2]():
        print("readers: SKIP: %s is not installed" % known[reader][1])
        return SKIP
    if reader in ready.READERS:
        got, detail = ready.outcome(reader, os.path.join(directory, case))
    else:
        got, detail = outcome(reader, os.path.join(directory, case + ".nex"))
    print("readers: %s on %s: %s (%s); expected: %s" % (reader, case, got, detail, expect))
    return 0 if got == expect else 1


def expectations(path):
    table = {}
    for line in open(path):
        if line.strip() and not line.startswith("#"):
            case, reader, expect = line.split()[:3]
            table[(case, reader)] = expect
    return table


def table(directory, expected_path):
    expected = expectations(expected_path) if expected_path else {}
    readers = [r for r in READERS if READERS[r][2]()]
    print("| case | " + " | ".join(readers) + " |")
    print("|---|" + "---|" * len(readers))
    deviations = 0
    for case, (what, _) in CASES.items():
        cells = []
        for reader in readers:
            got, detail = outcome(reader, os.path.join(directory, case + ".nex"))
            want = expected.get((case, reader))
            mark = "" if want in (None, got) else " (expected %s)" % want
            deviations += bool(mark)
            cells.append(got + mark)
        print("| %s: %s | %s |" % (case, what, " | ".join(cells)))
    print()
    print("The files for other programs (--also all), read as the PAUP file states them:")
    readers = [r for r in ready.READERS if ready.READERS[r][2]()]
    print("| case | " + " | ".join(readers) + " |")
    print("|---|" + "---|" * len(readers))
    for case, (what, _, _) in ready.CASES.items():
        cells = []
        for reader in readers:
            got, detail = ready.outcome(reader, os.path.join(directory, case))
            want = expected.get((case, reader))
            mark = "" if want in (None, got) else " (expected %s)" % want
            deviations += bool(mark)
            cells.append(got + mark)
        print("| %s: %s | %s |" % (case, what, " | ".join(cells)))
    return 1 if deviations else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["make", "check", "table", "why"])
    parser.add_argument("--cli"), parser.add_argument("--gen"), parser.add_argument("--out")
    parser.add_argument("--dir"), parser.add_argument("--case"), parser.add_argument("--reader")
    parser.add_argument("--expect"), parser.add_argument("--expected")
    a = parser.parse_args()
    if a.command == "make":
        make(a.cli, a.gen, a.out)
        return 0
    if a.command == "check":
        return check(a.dir, a.case, a.reader, a.expect)
    if a.command == "why" and a.case in ready.CASES:
        for reader in ready.READERS:
            if ready.READERS[reader][2]():
                print(reader, *ready.outcome(reader, os.path.join(a.dir, a.case)))
        return 0
    if a.command == "why":
        for reader in READERS:
            if READERS[reader][2]():
                print(reader, *outcome(reader, os.path.join(a.dir, a.case + ".nex")))
        return 0
    return table(a.dir, a.expected)


if __name__ == "__main__":
    sys.exit(main())
