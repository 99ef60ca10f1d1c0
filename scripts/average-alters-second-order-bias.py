# Second-order bias of the joint (tendency, average alters) moment estimator
# from a 3x3 grid of simulated means (common random numbers) per panel.
import math, glob
taus=[-0.15,0.0,0.15]; betas=[0.3,0.6,0.9]; ht=0.15; hb=0.3
G=[[0,0],[0,0]]; H=[[[0,0],[0,0]],[[0,0],[0,0]]]; n=0
for fn in sorted(glob.glob('grid2_*.txt')):
    for line in open(fn):
        w=line.split(); v=list(map(float,w[2:]))
        T={}; A={}
        for a,t in enumerate(taus):
            for b,bb in enumerate(betas):
                k=(a*3+b)*2; T[(a,b)]=v[k]; A[(a,b)]=v[k+1]
        for s,S in enumerate((T,A)):
            G[s][0]+=(S[(2,1)]-S[(0,1)])/(2*ht); G[s][1]+=(S[(1,2)]-S[(1,0)])/(2*hb)
            H[s][0][0]+=(S[(2,1)]+S[(0,1)]-2*S[(1,1)])/ht**2
            H[s][1][1]+=(S[(1,2)]+S[(1,0)]-2*S[(1,1)])/hb**2
            c=(S[(2,2)]-S[(2,0)]-S[(0,2)]+S[(0,0)])/(4*ht*hb); H[s][0][1]+=c; H[s][1][0]+=c
        n+=1
G=[[x/n for x in r] for r in G]; H=[[[x/n for x in r] for r in m] for m in H]
print("panels",n); print("Jacobian (rows T,A; cols tau,beta)",[[round(x,2) for x in r] for r in G])
for s,name in enumerate("TA"): print("Hessian",name,[[round(x,1) for x in r] for r in H[s]])
sdt,sdb,rho=0.1502,0.2503,-0.144   # spread of the estimates over the 199 panels (all parameters free)
Sig=[[sdt*sdt,rho*sdt*sdb],[rho*sdt*sdb,sdb*sdb]]
q=[0.5*sum(H[s][i][j]*Sig[i][j] for i in range(2) for j in range(2)) for s in range(2)]
det=G[0][0]*G[1][1]-G[0][1]*G[1][0]; Gi=[[G[1][1]/det,-G[0][1]/det],[-G[1][0]/det,G[0][0]/det]]
bias=[-(Gi[k][0]*q[0]+Gi[k][1]*q[1]) for k in range(2)]
print("predicted bias: tendency %.4f, average alters %.4f (= %.3f mean s.e. of 0.2585)"%(bias[0],bias[1],bias[1]/0.2585))
# the alters term alone from the tendency's variance
print("share from Var(tau) in the alters statistic: %.4f"%(-(Gi[1][1]*0.5*H[1][0][0]*Sig[0][0])))
