[TAVRO 2.4c (28-dec-06) model specification file single.MO]
[All information between square brackets]
[is intended only for the human reader or for other programs]
[and is not used by TAVRO.]

@1 [general information about TAVRO project <single>:]
1 [number of waves observed]
3 [number of actors]
1 [number of dependent network variables]
0 [number of dependent behavioral variables]
0 [number of constant actor covariates]
0 [number of exogenous changing actor covariates]
0 [number of constant dyadic covariates]
0 [number of exogenous changing dyadic covariates]
0 [flag indicating presence of file with composition change directives]
[Names of variables:]

@2.1.1 [rate function effects for dependent network variable <#1>:]
0 [number of these effects :]
[each effect is given in two rows]
[first row contains label of the effect,]
[second row contains flags for inclusion, fixing and testing,]
[the starting value and potential extra parameters for effect calculation.]

@2.1.2 [objective function effects for dependent network variable <#1>:]
2 [number of such effects :]
[first row contains label of the effect,]
[next three rows: functions in which effect can be included:]
[row 1: evaluation function, row 2: endowment 1, row 3: endowment 2,]
[columns correspond to: (a) inclusion, (b) random effects, (c) fixing, (d) testing,]
[(e) starting value, (f) potential extra parameters for effect calculation.]
outdegree (density)
1 0 0 0  -1.000000 0
0 0 0 0   0.000000 0
0 0 0 0   0.000000 0
reciprocity
1 0 0 0   0.500000 0
0 0 0 0   0.000000 0
0 0 0 0   0.000000 0

@4 [options : ]
  10 [estimation method: 0 unconditional, 1 conditional; +10 for incid. vertex par.]
  14 [Codes for Gibbs/MH steps]
   4 [Number of subphases in estimation algorithm]
 500 [Number of phase 3 iterations for estimation algorithm]
   2.0 [multiplication factor for number of runs in 1-observation case and for ML estimation.]
  0.200000 [Initial value of gain parameter in estimation algorithm ]
   0 [Initial value for estimation: 0 current value, 1 standard]
   0 [period homogeneity test: 0 no test, m>0 period number]
   0 [actor homogeneity test: 0 no test, 1 out-degree, 2 reciprocity]
<empty> [list of specified actors]
   0 [random seed: 0 randomize seed, all other values are used as seed]
   0 [derivative estimation: 0=crude Monte Carlo; 1,2=via score function]
[Method code >= 10: 3 + 3 incidental vertex parameters :]
  0.100  -0.200   0.300 
  1.000   2.000  -3.000 
