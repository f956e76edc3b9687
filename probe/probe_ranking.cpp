/*
 * Turns measured round trips into the text list of the best endpoints: unanswered candidates are
 * dropped, the remaining indexes sorted by time, cut to the limit and joined as lines.
 */
#include "probe_ranking.h"

#include <algorithm>
#include <numeric>

namespace probe {

std::string fastestLines(const std::vector<Endpoint> &candidates, const std::vector<RoundTrip> &roundTrips,
                         std::size_t limit)
{
    std::vector<std::size_t> reachable;
    for (std::size_t i = 0; i < candidates.size() && i < roundTrips.size(); ++i) {
        if (roundTrips[i].best)
            reachable.push_back(i);
    }
    // Dereferencing `best` is valid because only indexes that have one were collected.
    std::stable_sort(reachable.begin(), reachable.end(),
                     [&](std::size_t a, std::size_t b) { return *roundTrips[a].best < *roundTrips[b].best; });
    reachable.resize(std::min(reachable.size(), limit));

    std::string lines;
    for (std::size_t index : reachable)
        lines += candidates[index].text + '\n';
    return lines;
}

}  // namespace probe
