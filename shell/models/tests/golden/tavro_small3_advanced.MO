[TAVRO 2.4c (28-dec-06) model specification file small.MO]
[All information between square brackets]
[is intended only for the human reader or for other programs]
[and is not used by TAVRO.]

@1 [general information about TAVRO project <small>:]
3 [number of waves observed]
5 [number of actors]
1 [number of dependent network variables]
1 [number of dependent behavioral variables]
0 [number of constant actor covariates]
0 [number of exogenous changing actor covariates]
0 [number of constant dyadic covariates]
0 [number of exogenous changing dyadic covariates]
0 [flag indicating presence of file with composition change directives]
[Names of variables:]
drink

@2.1.1 [rate function effects for dependent network variable <#1>:]
3 [number of these effects :]
[each effect is given in two rows]
[first row contains label of the effect,]
[second row contains flags for inclusion, fixing and testing,]
[the starting value and potential extra parameters for effect calculation.]
constant network rate (period 1)
1 0 0 4.936808 0
constant network rate (period 2)
1 1 0 3.881433 0
outdegree effect on network rate
0 0 0 0 0

@2.1.2 [objective function effects for dependent network variable <#1>:]
3 [number of such effects :]
[first row contains label of the effect,]
[next three rows: functions in which effect can be included:]
[row 1: evaluation function, row 2: endowment 1, row 3: endowment 2,]
[columns correspond to: (a) inclusion, (b) random effects, (c) fixing, (d) testing,]
[(e) starting value, (f) potential extra parameters for effect calculation.]
outdegree (density)
1 0 0 0 -1.077664 0
1 0 0 0 0.25 0
0 0 0 0 0 0
reciprocity
1 1 1 1 0.5 0
0 0 0 0 0 0
0 0 0 0 0 0
effect with a long name xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
0 0 0 0 0 3
0 0 0 0 0 0
0 0 0 0 0 0

@3.1.1 [rate function effects for dependent behavioral variable <#1>:]
1 [number of these effects :]
[each effect is given in two rows]
[first row contains label of the effect,]
[second row contains flags for inclusion, fixing and testing,]
[the starting value and potential extra parameters for effect calculation.]
rate drink period 1
1 1 0 1.5 0

@3.1.2 [objective function effects for dependent behavioral variable <#1>:]
2 [number of such effects :]
[first row contains label of the effect,]
[next three rows: functions in which effect can be included:]
[row 1: evaluation function, row 2: endowment increase, row 3: endowment decrease,]
[columns correspond to: (a) inclusion, (b) random effects, (c) fixing, (d) testing,]
[(e) starting value, (f) potential extra parameters for effect calculation.]
behavior drink tendency
1 0 0 0 0.1 0
0 0 0 0 0 0
1 0 0 1 0.3 0
behavior drink similarity
0 0 0 0 0 0
0 0 0 0 0 0
0 0 0 0 0 0

@4 [options : ]
21  [estimation method: 0 unconditional, 1 conditional; 2 maximum likelihood, 3 Bayesian; >= 21 conditional MoM, diverse conditioners.]
10  [code for type of network evolution model]
3  [Number of subphases in estimation algorithm]
750  [Number of phase 3 iterations for estimation algorithm]
2.5  [multiplication factor for number of runs in 1-observation case and for ML estimation.]
0.15  [Initial value of gain parameter in estimation algorithm ]
1   [Initial value for estimation: 0 current value, 1 standard]
2   [period homogeneity test: 0 no test, m>0 period number]
2   [actor homogeneity test: 0 no test, 1 out-degree, 2 reciprocity]
 3 5 [list of specified actors]
123   [random seed: 0 randomize seed, all other values are used as seed]
2   [derivative estimation: 0=crude Monte Carlo; 1,2=via score function]
