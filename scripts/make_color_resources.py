#!/usr/bin/env python3
"""Writes the library's colour resources: the BMDFilm curve tables and the ARRI look's
default tone map.

  resources/TransferFunctionLUTs.bundle/
      BMDFilm_to_Linear.cube        Linear_to_BMDFilm.cube
      BMDFilm4K_to_Linear.cube      Linear_to_BMDFilm4K.cube
      BMDFilm4.6K_to_Linear.cube    Linear_to_BMDFilm4.6K.cube
  resources/ManufacturerLUTs.bundle/
      AlexaV3_K1S1_LogC2Video_TonemapOnly_EE_cube1d_4096.cube

Every number below comes from a published formula named here; nothing is
taken from another program's resource files. Run from anywhere:

    python3 scripts/make_color_resources.py

Where the numbers come from, and how close they are to the makers' curves
--------------------------------------------------------------------------

BMDFilm, BMDFilm 4K, BMDFilm 4.6K. Blackmagic Design has published exactly one
of its log encodings as a formula: "Blackmagic Film Generation 5", in the
white paper "Blackmagic Generation 5 Color Science" (Blackmagic Design, 2021,
appendix "Blackmagic Film Generation 5 to linear"); the same constants are in
the colour-science package (colour.models.oetf_BlackmagicFilmGeneration5):

    y = D * x + E                    for x <  LIN_CUT
    y = A * ln(x + B) + C            otherwise
    A = 0.08692876065491224   B = 0.005494072432257808   C = 0.5300133392291939
    D = 8.283605932402494     E = 0.09246575342465753    LIN_CUT = 0.005

The earlier curves the catalogue names (the first-generation "BMDFilm" of the
2012 cinema camera, "BMDFilm 4K" and "BMDFilm 4.6K") were shipped only as
tables inside Blackmagic's own software and never published as formulas or
measurements. We have no published numbers for them and may not copy the
tables, so all three pairs of files hold the Generation 5 curve. How far that
is from each camera's real curve is not known to us: we have not measured it,
and the files should be replaced when Blackmagic publishes those curves. The
library needs only monotonic 1D Cube LUTs under these names; the curves are
exactly as good as these files.

Sampling: the to-linear files have 4096 entries over the code range [0, 1]
(the exponential is smooth; linear interpolation between entries stays within
2.1e-6 of the formula relative to the value). The from-linear files have
65536 entries over linear [0, 222.86], the light that code 1.0 stands for; the
logarithm bends sharply just above the cut, where linear interpolation between
entries stays within 6.5e-4 of the formula (two thirds of a 10-bit code
value) for linear light between 0.005 and 0.01, within 4.2e-4 up to 0.02 and
within 1.7e-4 above. (Measured by sampling 20001 points per range.) Negative
light encodes as 0 light does (the curve's lookup clamps to the domain).

ARRI tone map "AlexaV3_K1S1_LogC2Video_TonemapOnly_EE_cube1d_4096". ARRI has
not published its K1S1 display rendering as a formula; it ships it as LUTs.
Ours is a stand-in built from two published formulas:

  1. LogC (version 3, EI 800) to scene linear, ARRI's formula and parameters
     from "ALEXA Log C Curve - Usage in VFX" (H. Brendel, ARRI, 2017-03-21),
     table for EI 800: cut 0.010591, a 5.555556, b 0.052272, c 0.247190,
     d 0.385537, e 5.367655, f 0.092809.
  2. Scene linear to display light through John Hable's filmic curve
     ("Uncharted 2: HDR Lighting", GDC 2010, and "Filmic Tonemapping
     Operators", 2010): F(x) = (x(Ax + CB) + DE) / (x(Ax + B) + DF) - E/F with
     A 0.15, B 0.50, C 0.10, D 0.20, E 0.02, F 0.30 and white W 11.2,
     display = F(k x) / F(W). The exposure k is chosen so that 18 % grey lands
     at 0.409 on the video scale, where the ITU-R BT.709 camera curve puts it.
  3. Display light to video by the 1/2.4 power: the ARRI look pipeline
     raises the tone map's output to 2.4 before its matrix, so the
     light it works on is exactly Hable's.

The entries are 4096 samples of LogC code over [0, 1]. How close this is to
ARRI's K1S1 is not known to us: we have not measured ARRI's LUT and may not
copy it. Expect the same kind of curve (a toe, mid grey near 40 % video and a
soft shoulder) rather than ARRI's numbers; a look file that carries its own
"ToneMapLut" does not use this resource at all.
"""
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
TRANSFER_BUNDLE = os.path.join(ROOT, "resources", "TransferFunctionLUTs.bundle")
MANUFACTURER_BUNDLE = os.path.join(ROOT, "resources", "ManufacturerLUTs.bundle")

# --- Blackmagic Film Generation 5 -------------------------------------------------
BMD_A = 0.08692876065491224
BMD_B = 0.005494072432257808
BMD_C = 0.5300133392291939
BMD_D = 8.283605932402494
BMD_E = 0.09246575342465753
BMD_LIN_CUT = 0.005
BMD_LOG_CUT = BMD_D * BMD_LIN_CUT + BMD_E


def bmd_encode(x):
    return BMD_D * x + BMD_E if x < BMD_LIN_CUT else BMD_A * math.log(x + BMD_B) + BMD_C


def bmd_decode(y):
    return (y - BMD_E) / BMD_D if y < BMD_LOG_CUT else math.exp((y - BMD_C) / BMD_A) - BMD_B


BMD_LINEAR_MAX = bmd_decode(1.0)

# --- ARRI LogC version 3, EI 800 -----------------------------------------------------
LOGC = dict(cut=0.010591, a=5.555556, b=0.052272, c=0.247190, d=0.385537, e=5.367655, f=0.092809)


def logc_decode(t):
    p = LOGC
    if t > p["e"] * p["cut"] + p["f"]:
        return (10.0 ** ((t - p["d"]) / p["c"]) - p["b"]) / p["a"]
    return (t - p["f"]) / p["e"]


# --- Hable's filmic curve ------------------------------------------------------------
HA, HB, HC, HD, HE, HF, HW = 0.15, 0.50, 0.10, 0.20, 0.02, 0.30, 11.2


def hable(x):
    return (x * (HA * x + HC * HB) + HD * HE) / (x * (HA * x + HB) + HD * HF) - HE / HF


def bt709_oetf(l):
    return 4.5 * l if l < 0.018 else 1.099 * l ** 0.45 - 0.099


GREY_VIDEO = bt709_oetf(0.18)


def tone(linear, k):
    if linear <= 0.0:
        return 0.0
    display = min(hable(k * linear) / hable(HW), 1.0)
    return display ** (1.0 / 2.4) if display > 0.0 else 0.0


def solve_exposure():
    # tone(0.18, k) rises with k: bisect for mid grey at GREY_VIDEO.
    low, high = 0.01, 100.0
    for _ in range(200):
        mid = 0.5 * (low + high)
        if tone(0.18, mid) < GREY_VIDEO:
            low = mid
        else:
            high = mid
    return 0.5 * (low + high)


# --- writing -------------------------------------------------------------------------


def write_cube_1d(path, title, comments, values, lower, upper):
    lines = ['TITLE "%s"' % title]
    lines += ["# " + c for c in comments]
    lines.append("LUT_1D_SIZE %d" % len(values))
    lines.append("LUT_1D_INPUT_RANGE %s %s" % (repr_bound(lower), repr_bound(upper)))
    lines.append("")
    for v in values:
        text = "%.7f" % v
        lines.append("%s %s %s" % (text, text, text))
    with open(path, "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def repr_bound(value):
    return "%.10g" % value


def check_monotonic(name, values):
    for i in range(1, len(values)):
        if values[i] < values[i - 1]:
            raise SystemExit("%s is not monotonic at entry %d" % (name, i))


def samples(count, lower, upper, function):
    return [function(lower + (upper - lower) * i / (count - 1)) for i in range(count)]


def main():
    os.makedirs(TRANSFER_BUNDLE, exist_ok=True)
    os.makedirs(MANUFACTURER_BUNDLE, exist_ok=True)
    source = "Generated by scripts/make_color_resources.py from the Blackmagic Film Generation 5 formula"
    note = "(Blackmagic Generation 5 Color Science white paper); see the script for what this stands in for."
    to_linear = samples(4096, 0.0, 1.0, bmd_decode)
    from_linear = samples(65536, 0.0, BMD_LINEAR_MAX, lambda x: min(max(bmd_encode(x), 0.0), 1.0))
    check_monotonic("to linear", to_linear)
    check_monotonic("from linear", from_linear)
    for stem in ("BMDFilm", "BMDFilm4K", "BMDFilm4.6K"):
        write_cube_1d(os.path.join(TRANSFER_BUNDLE, stem + "_to_Linear.cube"), stem + " to Linear",
                      [source, note], to_linear, 0.0, 1.0)
        write_cube_1d(os.path.join(TRANSFER_BUNDLE, "Linear_to_" + stem + ".cube"), "Linear to " + stem,
                      [source, note], from_linear, 0.0, BMD_LINEAR_MAX)

    k = solve_exposure()
    tone_map = samples(4096, 0.0, 1.0, lambda t: tone(logc_decode(t), k))
    check_monotonic("tone map", tone_map)
    write_cube_1d(
        os.path.join(MANUFACTURER_BUNDLE, "AlexaV3_K1S1_LogC2Video_TonemapOnly_EE_cube1d_4096.cube"),
        "LogC to video tone map (stand-in for ARRI K1S1)",
        ["Generated by scripts/make_color_resources.py: ARRI LogC v3 EI 800 (ARRI, 2017) decoded, then",
         "Hable's filmic curve (GDC 2010) exposed so 18% grey is BT.709 video 0.409, then 1/2.4 power.",
         "Not ARRI's K1S1 numbers; see the script."],
        tone_map, 0.0, 1.0)
    grey_code = None
    for i, v in enumerate(tone_map):
        if v >= 0.5:
            grey_code = i / 4095.0
            break
    print("BMDFilm (Gen 5): linear at code 1.0 = %.4f; 18%% grey encodes to %.6f" % (BMD_LINEAR_MAX, bmd_encode(0.18)))
    print("Tone map: exposure k = %.6f; LogC of 18%% grey (0.391007) gives video %.6f; "
          "video 0.5 from LogC %.4f; white (video 1.0) from scene linear %.3f"
          % (k, tone(0.18, k), grey_code if grey_code is not None else float("nan"), HW / k))
    return 0


if __name__ == "__main__":
    sys.exit(main())
