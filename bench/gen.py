#!/usr/bin/env python3
"""Writes a zelk.in of N queries for benchmarks, deterministic for a given seed.

The values fix the common divisor set that every query is counted against;
the bounds fix how long the tokens are and where the queries land.

Values:  small      a = 6x * u, b = 6x * v with x <= 1000 and u, v < 10^4 coprime: g = 6x,
                    a set of a few dozen divisors at most (4 to 60), all below 6001
         semiprime  p*q and -(p*q), with p and q the two largest primes below 2^31:
                    4 divisors, of 1, 10 and 19 digits
         prime      the largest prime below 2^63, twice: 2 divisors, 1 and 2^63 - 25
         zero       0 and 0: every nonzero integer counts, so the counts are the
                    widths (up to 20 digits on wide bounds)
         hcn        +-9200527969062830400, the value below 2^63 with the most
                    divisors (161280): the set no longer fits in L2
Bounds:  wide       uniform signed 64-bit, in either order (19-digit tokens, counts mostly 0)
         narrow     widths up to 1000 around a random signed common divisor
         tiny       widths up to 10 around a random signed common divisor
         (for zero, "a common divisor" is a random value below 2^62)

Usage: gen.py N VALUES BOUNDS [--seed S] [-o FILE]   (standard output by default)
A given seed gives the same values for every N, so N = 0 is the same run without queries.
"""
import argparse
import math
import random
import sys

HCN = 9200527969062830400
HCN_PRIMES = {2: 6, 3: 4, 5: 2, 7: 2, 11: 1, 13: 1, 17: 1, 19: 1, 23: 1, 29: 1, 31: 1, 37: 1, 41: 1}
P31, Q31 = 2147483647, 2147483629
PRIME63 = 9223372036854775783
LOW, HIGH = -(1 << 63), (1 << 63) - 1


def divisors(factors):
    result = [1]
    for p, e in factors.items():
        result = [d * p**k for d in result for k in range(e + 1)]
    return result


def values_and_divisors(kind, rng):
    if kind == "small":
        g = 6 * rng.randrange(1, 1001)
        while True:
            u, v = rng.randrange(1, 10**4), rng.randrange(1, 10**4)
            if math.gcd(u, v) == 1:
                return g * u, g * v, [d for d in range(1, g + 1) if g % d == 0]
    if kind == "hcn":
        return HCN, -HCN, divisors(HCN_PRIMES)
    if kind == "semiprime":
        return P31 * Q31, -(P31 * Q31), [1, Q31, P31, P31 * Q31]
    if kind == "prime":
        return PRIME63, PRIME63, [1, PRIME63]
    if kind == "zero":
        return 0, 0, [rng.randrange(1, 1 << 62) for _ in range(1000)]
    raise SystemExit(f"unknown values: {kind}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("queries", type=int)
    parser.add_argument("values", choices=["small", "hcn", "semiprime", "prime", "zero"])
    parser.add_argument("bounds", choices=["wide", "narrow", "tiny"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("-o", "--output", default="-")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    a, b, divs = values_and_divisors(args.values, rng)
    out = sys.stdout if args.output == "-" else open(args.output, "w", newline="\n")
    out.write(f"{a} {b}\n{args.queries}\n")
    spread = {"narrow": 1000, "tiny": 10}.get(args.bounds)
    # Bound methods and floats scaled to a range, since randint and choice would take most of the time.
    bits, uniform, count, width = rng.getrandbits, rng.random, len(divs), (spread or 0) + 1
    for start in range(0, args.queries, 65536):
        lines = []
        for _ in range(min(65536, args.queries - start)):
            if spread is None:
                l, r = bits(64) + LOW, bits(64) + LOW
            else:
                centre = divs[int(uniform() * count)]
                if uniform() < 0.5:
                    centre = -centre
                l = centre - int(uniform() * width)
                r = l + int(uniform() * width)
                if l < LOW or r > HIGH:
                    l, r = max(LOW, l), min(HIGH, max(LOW, l) + r - l)
            lines.append(f"{l} {r}\n")
        out.write("".join(lines))
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
