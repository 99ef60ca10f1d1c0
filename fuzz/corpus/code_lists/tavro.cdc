0: standard model, a chosen actor must change a tie
1: standard model (non-directed: forcing model) | one observation: Gibbs steps for single tie variables
2: 2-step model, degrees - choices (non-directed: unilateral initiative and reciprocal confirmation) | one observation: Gibbs steps for dyads
3: tie-based model (non-directed: pairwise conjunctive model) | one observation: Gibbs steps for triplets
4: non-directed: pairwise disjunctive model | one observation: M.H. steps for single tie variables
5: non-directed: pairwise compensatory model | one observation: M.H. steps leaving dyad symmetry status unaffected
6: one observation: M.H. steps conditional on in- and out-degrees, continuous chain
7: one observation: as 4
8: one observation: as 4
9: one observation: as 4
10: as 0, extended output
11: as 1, extended output | one observation: Gibbs steps for single tie variables, continuous chain
12: as 2, extended output | one observation: Gibbs steps for dyads, continuous chain
13: as 3, extended output | one observation: Gibbs steps for triplets, continuous chain
14: as 4, extended output | one observation: M.H. steps for single tie variables, continuous chain
15: as 5, extended output | one observation: M.H. steps leaving dyad symmetry status unaffected, continuous chain
16: one observation: M.H. steps conditional on in- and out-degrees, continuous chain
17: one observation: M.H. steps for single tie variables, continuous chain
18: one observation: M.H. steps for single tie variables, continuous chain
19: one observation: M.H. steps for single tie variables, continuous chain
20: as 0, extended output | one observation: M.H. steps for single tie variables, chain started from <project>.sid
21: as 1, extended output | one observation: Gibbs steps for single tie variables, chain started from <project>.sid
22: as 2, extended output | one observation: Gibbs steps for dyads, chain started from <project>.sid
23: as 3, extended output | one observation: Gibbs steps for triplets, chain started from <project>.sid
24: as 4, extended output | one observation: M.H. steps for single tie variables, chain started from <project>.sid
25: as 5, extended output | one observation: M.H. steps leaving dyad symmetry status unaffected, chain started from <project>.sid
26: one observation: M.H. steps conditional on in- and out-degrees, chain started from <project>.sid
