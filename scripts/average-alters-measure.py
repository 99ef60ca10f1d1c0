import sys, math
truth=0.6
rows=[]
for fn in sys.argv[1:]:
    for line in open(fn):
        w=line.split()
        r=int(w[1]); end=int(w[3])
        est=[float(w[4+2*k]) for k in range(8)]; se=[float(w[5+2*k]) for k in range(8)]
        d={'r':r,'end':end,'est':est,'se':se}
        i=20
        if i<len(w) and w[i]=='T': d['t']=(float(w[i+1]),float(w[i+2])); i+=3
        if i<len(w) and w[i]=='Q':
            d['end2']=int(w[i+2]); d['est2']=[float(w[i+3+2*k]) for k in range(8)]; d['se2']=[float(w[i+4+2*k]) for k in range(8)]; i+=19
            if i<len(w) and w[i]=='T2': d['t2']=(float(w[i+1]),float(w[i+2]))
        rows.append(d)
def summ(name, vals, ses, tr):
    n=len(vals); m=sum(vals)/n; sd=math.sqrt(sum((v-m)**2 for v in vals)/(n-1)); mse=sum(ses)/n
    cov=sum(abs(v-tr)<=1.96*s for v,s in zip(vals,ses))
    print(f"{name}: n {n} mean {m:.4f} sd {sd:.4f} mean se {mse:.4f} bias {(m-tr)/mse:.3f} se (mc se {sd/mse/math.sqrt(n):.3f}) cover {cov}/{n} ratio se/sd {mse/sd:.3f}")
ok=[d for d in rows if d['end']==0 and d['se'][7]<999]
print("regular", len(ok), "of", len(rows))
summ("alters default", [d['est'][7] for d in ok],[d['se'][7] for d in ok],truth)
summ("tendency default", [d['est'][6] for d in ok],[d['se'][6] for d in ok],0.0)
if 't' in ok[0]:
    ts=[d['t'][0] for d in ok if 't' in d]; print("t alters at default est: mean %.4f sd %.4f"%(sum(ts)/len(ts), math.sqrt(sum(x*x for x in ts)/len(ts))))
    ts=[d['t'][1] for d in ok if 't' in d]; print("t tendency at default est: mean %.4f sd %.4f"%(sum(ts)/len(ts), math.sqrt(sum(x*x for x in ts)/len(ts))))
ok2=[d for d in ok if d.get('end2')==0 and d['se2'][7]<999]
if ok2:
    summ("alters precise", [d['est2'][7] for d in ok2],[d['se2'][7] for d in ok2],truth)
    summ("alters default (same panels)", [d['est'][7] for d in ok2],[d['se'][7] for d in ok2],truth)
    diff=[d['est2'][7]-d['est'][7] for d in ok2]; m=sum(diff)/len(diff); sd=math.sqrt(sum((x-m)**2 for x in diff)/(len(diff)-1))
    print("precise - default alters: mean %.4f sd %.4f (se of mean %.4f)"%(m,sd,sd/math.sqrt(len(diff))))
    ts=[d['t2'][0] for d in ok2 if 't2' in d]; 
    if ts: print("t alters at precise est: mean %.4f rms %.4f"%(sum(ts)/len(ts), math.sqrt(sum(x*x for x in ts)/len(ts))))
    ts=[d['t2'][1] for d in ok2 if 't2' in d]; 
    if ts: print("t tend at precise est: mean %.4f rms %.4f"%(sum(ts)/len(ts), math.sqrt(sum(x*x for x in ts)/len(ts))))
    sr=[d['se2'][7]/d['se'][7] for d in ok2]; print("se ratio precise/default mean %.3f"%(sum(sr)/len(sr)))
