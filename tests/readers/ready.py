"""The files for other programs (trevask-cli --also all) and the real programs that read them.

Each case is one run with --also all: CASE.nex (the PAUP file) and the files beside it.
What the files should hold comes from the PAUP file: its taxa, and per dataset the
columns and gap characters that its SETS block states. A reader returns the list of
what it found that differs from that (empty: it reads the files as meant), or raises
ReaderError when it refuses them.
"""

import csv
import os
import re
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WORKED = os.path.join(ROOT, "tests", "data", "worked")
EXAMPLES = [os.path.join(ROOT, "examples", "locus_%d.fas" % k) for k in (1, 2, 3)]
STUDY = [os.path.join(ROOT, "tests", "data", "study", name) for name in ("rbcL.fas", "matK.fas", "ITS.fas")]
PROTEIN = [os.path.join(ROOT, "tests", "data", "protein", name) for name in ("cytb.faa", "nd5.faa")]


class ReaderError(Exception):
    pass


def ex(name):
    return os.path.join(WORKED, name + ".fas")


RENAMED = ["O'Brien_1", "sp.(aff)_2", "Ratus:phalo", "Nuve,masilytus", "Corzoen+thesi", "Torandi-loqui_11"]


def renamed(work):
    """ex_locus_1 and ex_locus_2 with names that every program would cut or refuse."""
    paths = []
    for name in ("ex_locus_1", "ex_locus_2"):
        lines = open(ex(name)).read().split("\n")
        names = iter(RENAMED)
        text = "\n".join(">" + next(names) if line.startswith(">") else line for line in lines)
        paths.append(os.path.join(work, "renamed_" + name + ".fas"))
        open(paths[-1], "w").write(text)
    return paths


def bracket_path(work):
    path = os.path.join(work, "loc [1].fas")
    shutil.copy(ex("ex_locus_1"), path)
    return [path, ex("ex_locus_2")]


# name: (what it shows, extra options, the datasets: a list, or a function of the work folder)
CASES = {
    "ready_worked": ("the worked example: 3 datasets, the last without gaps", [],
                     [ex("ex_locus_1"), ex("ex_locus_2"), ex("ex_locus_3")]),
    "ready_examples": ("the bundled examples", [], EXAMPLES),
    "ready_symbols01": ("the examples with --present 1 --absent 0 --unknown ? and --outgroup 2",
                        ["--present", "1", "--absent", "0", "--unknown", "?", "--outgroup", "2"], EXAMPLES),
    "ready_first_gapless": ("a first dataset without gaps", [],
                            [ex("ex_locus_3"), ex("ex_locus_1"), ex("ex_locus_2")]),
    "ready_all_gapless": ("two datasets, neither with a gap", [], [ex("ex_locus_1b"), ex("ex_locus_3")]),
    "ready_no_gaps": ("the examples with --no-gaps", ["--no-gaps"], EXAMPLES),
    "ready_one_locus": ("one dataset with gaps", [], EXAMPLES[:1]),
    "ready_one_locus_gapless": ("one dataset without gaps", [], [ex("ex_locus_3")]),
    "ready_one_constant_gap": ("one dataset whose one gap every taxon has", [], [ex("ex_locus_2")]),
    "ready_renamed": ("taxon names with ' ( ) : , + -, renamed", [], renamed),
    "ready_bracket_path": ("a dataset path with brackets, loc [1].fas", [], bracket_path),
    "ready_generated": ("3 generated datasets, 50 taxa x 2000 columns, with ?, n and N", [], "gen"),
    "ready_match_names": ("3 loci matched by name, taxa missing from each, in other orders (--match-names)",
                          ["--match-names"], STUDY),
    "ready_protein": ("2 protein alignments (--datatype protein)", ["--datatype", "protein"], PROTEIN),
}


def make(cli, gen, out):
    env = dict(os.environ, SOURCE_DATE_EPOCH="1267434307")
    for name, (_, options, datasets) in CASES.items():
        if datasets == "gen":
            folder = os.path.join(out, "ready_gen")
            subprocess.run([gen, "--taxa", "50", "--columns", "2000", "--seed", "3", "--datasets", "3", "--out", folder],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            datasets = sorted(os.path.join(folder, f) for f in os.listdir(folder))
        elif callable(datasets):
            datasets = datasets(out)
        subprocess.run([cli, "--also", "all"] + options + ["-o", os.path.join(out, name + ".nex"), "--"] + datasets,
                       check=True, env=env, stderr=subprocess.DEVNULL)


# ---------------------------------------------------------------- what the files should hold

class Stated:
    """Taxa, DNA columns and gap characters per dataset, as the PAUP file states them."""

    def __init__(self, stem):
        text = open(stem + ".nex", "rb").read().decode("latin-1")
        self.taxa = int(re.search(r"DIMENSIONS NTAX=(\d+)", text).group(1))
        self.protein = "DATATYPE=PROTEIN" in text
        self.rows = stem + (".aa.phy" if self.protein else ".dna.phy")  # the IQ-TREE file of the sequences
        self.lengths, self.gaps = [], []
        for k in range(1, 10000):
            nuc = re.search(r"\tcharset region%d_nuc = (\d+)-(\d+);" % k, text)
            if not nuc:
                break
            self.lengths.append(int(nuc.group(2)) - int(nuc.group(1)) + 1)
            gaps = re.search(r"\tcharset region%d_gaps = (\d+)-(\d+);" % k, text)
            self.gaps.append(int(gaps.group(2)) - int(gaps.group(1)) + 1 if gaps else 0)
        self.n, self.m = sum(self.lengths), sum(self.gaps)
        # Per dataset, the taxa that have it: rows of '?' alone stand for taxa it lacks
        # (taxa matched by name), which IQ-TREE leaves out of the subset's count.
        self.holding = []
        for block in re.findall(r"\[Datafile: [^\n]*\n(.*?)\n\n", text, re.S):
            rows = [line.split()[-1] for line in block.split("\n") if line.strip()]
            self.holding.append(sum(1 for row in rows if set(row) != {"?"}))
        # Gaps listed without the uninformative mark.
        self.informative = len(re.findall(r"^\[ +\d+: +\d+ - +\d+ +\d+   ", text, re.M))
        self.absent = self.m > 0 and os.path.exists(stem + ".gaps.tsv") and any(
            int(row["absent"]) > 0 for row in csv.DictReader(open(stem + ".gaps.tsv"), delimiter="\t"))

    def partitions(self, gap_type, with_gaps=True, protein_type="AA"):
        parts = [(protein_type if self.protein else "DNA", length) for length in self.lengths]
        return parts + ([(gap_type, self.m)] if self.m > 0 and with_gaps else [])


def differ(what, got, want):
    return [] if got == want else ["%s: found %s, stated %s" % (what, got, want)]


def run(command, **kw):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600, **kw)


def first_error(output):
    lines = [l.strip() for l in output.decode("latin-1").splitlines() if l.strip()]
    for i, line in enumerate(lines):
        if "rror" in line:
            return " ".join(lines[i:i + 2])[:200]
    return (lines[-1] if lines else "no output")[:200]


# ---------------------------------------------------------------- the readers

MB_BATCH = """set autoclose=yes nowarn=yes seed=1 swapseed=1
execute data.nex
showmodel
charstat
mcmc ngen=200 samplefreq=20 printfreq=100 diagnfreq=100 nruns=1 nchains=1
quit
"""


def read_mrbayes(stem, s):
    with tempfile.TemporaryDirectory() as work:
        shutil.copy(stem + ".mb.nex", os.path.join(work, "data.nex"))
        out = run(["mb"], input=MB_BATCH.encode(), cwd=work).stdout.decode("latin-1")
    if re.search(r"\bError\b|rror when", out):
        raise ReaderError(first_error(out.encode()))
    m = re.search(r"Defining new matrix with (\d+) taxa and (\d+) characters", out)
    if not m:
        raise ReaderError("no matrix defined")
    wrong = differ("taxa, characters", (int(m.group(1)), int(m.group(2))), (s.taxa, s.n + s.m))
    # charstat: one row per character, its type and, last, its subset in the current partition.
    rows = re.findall(r"^ +\d+ -- +(DNA|Prot|Rest) +\d+ +(Included|Excluded) .* (\d+)$", out, re.M)
    subsets = {}
    for kind, status, subset in rows:
        wrong += ["character excluded"] if status == "Excluded" else []
        subsets.setdefault(int(subset), [kind, 0])[1] += 1
    found = [tuple(subsets[k]) for k in sorted(subsets)]
    want = s.partitions("Rest", protein_type="Prot")
    if len(want) > 1 or not found:
        wrong += differ("subsets", found, want)
    else:  # one subset: the default partition splits by data type alone
        wrong += differ("characters", sum(n for _, n in found), s.n + s.m)
    wrong += differ("noabsencesites coding", "Coding    = Noabsencesites" in out, s.m > 0)
    wrong += [] if "Analysis completed" in out else ["mcmc did not complete"]
    wrong += ["characters dropped: incompatible with the coding"] if "incompatible" in out else []
    return wrong


def read_ncl(stem, s):
    valid = run(["NEXUSvalidator", stem + ".mb.nex"])
    if valid.returncode != 0:
        raise ReaderError(first_error(valid.stdout))
    out = run(["NEXUSnormalizer", stem + ".mb.nex"]).stdout.decode("latin-1")
    taxa, chars = re.search(r"NTax = (\d+)", out), re.search(r"NChar=(\d+)", out)
    return differ("taxa, characters", (int(taxa.group(1)), int(chars.group(1))), (s.taxa, s.n + s.m))


APE = """f <- commandArgs(TRUE)
x <- tryCatch(ape::read.nexus.data(f[1]), error = function(e) { cat("ERROR:", conditionMessage(e), "\\n"); quit(status = 1) })
d <- tryCatch(ape::read.dna(f[2], format = "sequential", as.character = f[4] == "protein"), error = function(e) { cat("ERROR:", conditionMessage(e), "\\n"); quit(status = 1) })
t <- read.delim(f[3], quote = "")
cat("nexus", length(x), paste(unique(sapply(x, length)), collapse = ","), "\\n")
cat("dna", dim(d), "\\n")
cat("table", dim(t), sum(t$informative == "yes"), "\\n")"""


def read_ape(stem, s):
    result = run(["Rscript", "-e", APE, stem + ".mb.nex", s.rows, stem + ".gaps.tsv", "protein" if s.protein else "dna"])
    if result.returncode != 0:
        raise ReaderError(first_error(result.stdout))
    out = result.stdout.decode("latin-1")
    nexus = re.search(r"nexus (\d+) ([\d,]+)", out)
    dna = re.search(r"dna (\d+) (\d+)", out)
    table = re.search(r"table (\d+) (\d+) (\d+)", out)
    return (differ("read.nexus.data", (int(nexus.group(1)), nexus.group(2)), (s.taxa, str(s.n + s.m))) +
            differ("read.dna", (int(dna.group(1)), int(dna.group(2))), (s.taxa, s.n)) +
            differ("read.delim rows, columns, informative", tuple(int(v) for v in table.groups()), (s.m, 15, s.informative)))


def phylip_files(stem, s):
    """(file, taxa, characters) that the PHYLIP files should hold."""
    files = [(stem + ".phy", s.taxa, s.n + s.m), (s.rows, s.taxa, s.n)]
    return files + ([(stem + ".bin.phy", s.taxa, s.m)] if s.m > 0 and s.absent else [])


def read_biopython(stem, s):
    from Bio import AlignIO
    wrong = []
    for path, taxa, chars in phylip_files(stem, s):
        try:
            a = AlignIO.read(path, "phylip-relaxed")
        except Exception as e:
            raise ReaderError("%s: %s: %s" % (os.path.basename(path), type(e).__name__, str(e)[:160]))
        wrong += differ(os.path.basename(path), (len(a), a.get_alignment_length()), (taxa, chars))
    return wrong


def read_dendropy(stem, s):
    import dendropy
    wrong = []
    for path, taxa, chars in phylip_files(stem, s)[1:]:
        kind = (dendropy.StandardCharacterMatrix if path.endswith(".bin.phy") else
                dendropy.ProteinCharacterMatrix if s.protein else dendropy.DnaCharacterMatrix)
        try:
            m = kind.get(path=path, schema="phylip")
        except Exception as e:
            raise ReaderError("%s: %s: %s" % (os.path.basename(path), type(e).__name__, str(e)[:160]))
        wrong += differ(os.path.basename(path), (len(m), m.max_sequence_size), (taxa, chars))
    return wrong


def read_iqtree(stem, s):
    folder, base = os.path.split(stem)
    with tempfile.TemporaryDirectory() as work:
        # IQ-TREE finds the PHYLIP files from the folder it is started in.
        result = run(["iqtree2", "-p", base + ".iqtree.nex", "-n", "0", "-nt", "1", "-seed", "1", "--redo",
                      "-quiet", "--prefix", os.path.join(work, "run")], cwd=folder or ".")
        log = open(os.path.join(work, "run.log"), "rb").read() if os.path.exists(os.path.join(work, "run.log")) else b""
    if result.returncode != 0 or b"BEST SCORE FOUND" not in log:
        raise ReaderError(first_error(log + result.stdout))
    rows = re.findall(r"^\d+\t(DNA|AA|BIN)\t(\d+)\t(\d+)\t", log.decode("latin-1"), re.M)
    found = [(kind, int(sites)) for kind, seqs, sites in rows]
    taxa = [int(seqs) for _, seqs, _ in rows]
    want = s.holding + ([s.taxa] if len(rows) > len(s.holding) else [])
    return differ("subsets", found, s.partitions("BIN", s.absent)) + differ("taxa per subset", taxa, want)


def read_raxml_templates(stem, s):
    """RAxML-NG has no Debian package: its two files are held to the measured templates."""
    model = "LG+G" if s.protein else "GTR+G"
    part = "".join("%s, region%d_nuc = %d-%d\n" % (model, k + 1, 1 + sum(s.lengths[:k]), sum(s.lengths[:k + 1]))
                   for k in range(len(s.lengths)))
    part += "BIN+G, gaps = %d-%d\n" % (s.n + 1, s.n + s.m) if s.m else ""
    wrong = differ("partition file", open(stem + ".raxml.part").read(), part)
    lines = open(stem + ".phy").read().split("\n")
    wrong += differ("first line", lines[0], "%d %d" % (s.taxa, s.n + s.m))
    wrong += differ("line ends", lines[s.taxa + 1:], [""])
    dna = {row.split()[0]: row.split()[1] for row in open(s.rows).read().split("\n")[1:] if row}
    width = max(len(name) for name in dna) + 3
    for row in lines[1:s.taxa + 1]:
        name, data = row[:width].rstrip(), row[width:]
        if row[:width] != name.ljust(width) or not re.fullmatch(r"[A-Za-z0-9_.]+", name):
            wrong.append("row label %r" % row[:width])
        elif data[:s.n] != dna.get(name) or not re.fullmatch(r"[01?]*", data[s.n:]) or len(data) != s.n + s.m:
            wrong.append("row of %s" % name)
    return wrong


# name: (function, what it is, whether it is installed)
READERS = {
    "mrbayes-ready": (read_mrbayes, "MrBayes: execute, showmodel, charstat, mcmc (STEM.mb.nex)", lambda: shutil.which("mb")),
    "ncl-ready": (read_ncl, "NCL NEXUSvalidator and NEXUSnormalizer (STEM.mb.nex)", lambda: shutil.which("NEXUSvalidator")),
    "iqtree-ready": (read_iqtree, "IQ-TREE 2 -p STEM.iqtree.nex, fixed models", lambda: shutil.which("iqtree2")),
    "biopython-ready": (read_biopython, "Biopython AlignIO phylip-relaxed (the PHYLIP files)", lambda: has_module("Bio")),
    "dendropy-ready": (read_dendropy, "DendroPy phylip (STEM.dna.phy, STEM.bin.phy)", lambda: has_module("dendropy")),
    "ape-ready": (read_ape, "R ape read.nexus.data, read.dna; read.delim (table)",
                  lambda: shutil.which("Rscript") and run(["Rscript", "-e", "library(ape)"]).returncode == 0),
    "raxml-templates": (read_raxml_templates, "STEM.phy and STEM.raxml.part against the RAxML-NG templates",
                        lambda: True),
}


def has_module(name):
    try:
        __import__(name)
        return True
    except ImportError:
        return False


def outcome(reader, stem):
    try:
        wrong = READERS[reader][0](stem, Stated(stem))
    except ReaderError as e:
        return "rejects", str(e)
    return ("misreads", "; ".join(wrong)) if wrong else ("reads", "as the PAUP file states")
