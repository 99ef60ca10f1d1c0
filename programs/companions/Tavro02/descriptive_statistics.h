// Tavro02: describes a project's observed networks. Per observation: size,
// density, dyads, components, degree dispersion, triplets and the triad
// census; with several observations the changes of arcs, dyads and triplets
// between them. Also writes the Pajek files and, with behaviour variables,
// their spatial autocorrelation.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// The program's job: attaches the project named on the command line,
// describes its data and closes both report files. False when the project
// could not be attached.
bool RunDescriptives();

// The data description, the Pajek files and the spatial autocorrelation.
void DescribeData(const ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);
// The data description; writes only into OutFile.
void DescribeNetworks(const ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);

// A tie of observation w. A missing pair may carry a tie value (a code that
// is a tie code and a missing code at once, or a kept or structural value);
// the description, the Pajek files and the spatial autocorrelation take
// missing pairs for absent arcs or leave them out, so such a value is no tie
// here.
inline bool Arc(int i, int j, int w) { return ObservedTie(i, j, w) && !TieMissing(i, j, w); }

// Variance of the out-degrees (in-degrees) at observation w.
double OutDegreeVariance(const ModelSpecification& spec, int w);
double InDegreeVariance(const ModelSpecification& spec, int w);
// The degree variance scaled between its least and largest value for a
// network of arcs ties (H).
double NormalizedDegreeVariance(const ModelSpecification& spec, double arcs, double variance);
// Actors without any tie at observation w.
int IsolatedVertices(const ModelSpecification& spec, int w);
// Weak components of two or more actors at observation w; 9999 without actors.
int WeakComponents(const ModelSpecification& spec, int w);

// A triad type: mutual dyads, asymmetric dyads and the subtype
// (0: C or none, 1: U or T, 2: D).
struct TriadCode {
  int mutual = 0;
  int asymmetric = 0;
  int subtype = 0;
};
inline constexpr int kTriadTypes = 16;
// The types in the order of the census (1..16; entry 0 unused).
extern const std::array<TriadCode, kTriadTypes + 1> TriadTable;
// The four-character label of a type; "XXXX" for a code not in the table.
std::string TriadLabel(const TriadCode& code);
// The label of type k = 1..16; "----" otherwise.
std::string TriadTypeName(int k);

// Counts of the 16 triad types (1..16) over the triads without a missing pair
// at observation w, their number (total) and the counts' proportions of it
// (0 when total is 0).
void TriadCensus(const ModelSpecification& spec, int w, std::array<int64_t, kTriadTypes + 1>& counts, int64_t& total,
                 std::array<double, kTriadTypes + 1>& proportions);

}  // namespace malvexa
