#!/usr/bin/env python3
"""Writes a zelk.in of N queries for benchmarks, deterministic for a given seed.

Values:  small      two random values below 10^6
         hcn        +-9200527969062830400, the value below 2^63 with the most divisors (161280)
         semiprime  p*q and -(p*q), with p and q the two largest primes below 2^31
         prime      the largest prime below 2^63, twice
         zero       0 and 0
Bounds:  wide       uniform signed 64-bit, in either order
         narrow     widths up to 1000 around a random signed common divisor
         tiny       widths up to 10 around a random signed common divisor

Usage: gen.py N VALUES BOUNDS [--seed S] [-o FILE]   (standard output by default)
"""
import argparse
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
        a, b = rng.randrange(1, 10**6), rng.randrange(1, 10**6)
        import math
        g = math.gcd(a, b)
        return a, b, [d for d in range(1, g + 1) if g % d == 0]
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
    lines = []
    for _ in range(args.queries):
        if spread is None:
            l, r = rng.randint(LOW, HIGH), rng.randint(LOW, HIGH)
        else:
            centre = rng.choice(divs) * rng.choice((1, -1))
            l = max(LOW, centre - rng.randrange(spread + 1))
            r = min(HIGH, l + rng.randrange(spread + 1))
        lines.append(f"{l} {r}\n")
        if len(lines) == 65536:
            out.write("".join(lines))
            lines.clear()
    out.write("".join(lines))
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
