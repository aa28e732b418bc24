/* small_run.c - the cheapest C program that does a small run's reads and writes.
 *
 * The comparator for zelk-80's start-up cost (bench/small_run.sh): it reads
 * zelk.in with fscanf, prints the two values with printf and writes one count
 * per query to zelk.out, counting the common divisors in [l, r] by trying
 * every divisor up to the square root of the gcd. That is only quick for small
 * values, which is all it is run on; it checks nothing and reports no faults.
 *
 * Cost: O(sqrt(g)) per query. Tested: not at all; bench/small_run.sh compares
 * its zelk.out with zelk-80's before it measures.
 */
#include <inttypes.h>
#include <stdio.h>

static uint64_t magnitude(int64_t x) { return x < 0 ? 0 - (uint64_t)x : (uint64_t)x; }

static uint64_t gcd(uint64_t x, uint64_t y)
{
    while (y != 0) {
        const uint64_t r = x % y;
        x = y;
        y = r;
    }
    return x;
}

/* Positive divisors of g >= 1 in [1, m]. */
static uint64_t count_up_to(uint64_t g, uint64_t m)
{
    uint64_t count = 0;
    for (uint64_t d = 1; d <= g / d; ++d) {
        if (g % d != 0)
            continue;
        count += d <= m;
        count += g / d != d && g / d <= m;
    }
    return count;
}

int main(void)
{
    FILE* in = fopen("zelk.in", "r");
    int64_t a, b, l, r;
    int k;
    if (!in || fscanf(in, "%" SCNd64 " %" SCNd64 " %d", &a, &b, &k) != 3)
        return 1;
    if (a > b) {
        const int64_t t = a;
        a = b;
        b = t;
    }
    printf("%" PRId64 " %" PRId64 "\n", a, b);
    FILE* out = fopen("zelk.out", "w");
    if (!out)
        return 2;
    const uint64_t g = gcd(magnitude(a), magnitude(b));
    for (int i = 0; i < k && fscanf(in, "%" SCNd64 " %" SCNd64, &l, &r) == 2; ++i) {
        /* Small values only: g > 0 and both bounds well inside the signed range. */
        const uint64_t up_to_r = r >= 0 ? count_up_to(g, (uint64_t)r) : 0 - count_up_to(g, magnitude(r) - 1);
        const uint64_t below_l = l > 0 ? count_up_to(g, (uint64_t)l - 1) : 0 - count_up_to(g, magnitude(l));
        fprintf(out, "%" PRIu64 "\n", l > r ? 0 : up_to_r - below_l);
    }
    fclose(in);
    return fclose(out) != 0 ? 2 : 0;
}
