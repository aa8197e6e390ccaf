#pragma once
// A small deterministic generator: the same seed gives the same site on every
// machine and standard library (std:: distributions are not portable).

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace dalu::seed {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    // An independent stream per table, so tables can be generated in any
    // order, or in parallel, and still come out the same.
    static Rng stream(std::uint64_t seed, std::string_view name) {
        std::uint64_t h = 1469598103934665603ull; // FNV-1a
        for (char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return Rng(seed ^ h);
    }

    std::uint64_t next() { // SplitMix64
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    // Uniform integer in [lo, hi].
    int range(int lo, int hi) {
        const std::uint64_t span = std::uint64_t(std::int64_t(hi) - lo + 1);
        return lo + int((unsigned __int128)next() * span >> 64);
    }
    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    bool chance(double p) { return uniform() < p; }

    // An element of a vector, list or array, equally likely.
    template <class C> const auto& pick(const C& c) { return c[range(0, int(std::size(c)) - 1)]; }

private:
    std::uint64_t state_;
};

// Amounts are kept to the cent, as a user types them.
inline double cents(double x) {
    return std::round(x * 100.0) / 100.0;
}
// Rounded to a multiple of `step` (wages, payments in round figures).
inline double roundTo(double x, double step) {
    return std::round(x / step) * step;
}

} // namespace dalu::seed
