"""The duck's reference values for AudioMixerNumbers.DuckVolumeFollowsItsFormula:
the side-chain compressor's formula evaluated in numpy float32 on the test's
fixed signal (input 0.5 sin (0.01 i), side-chain 0 then 0.8 from sample 128,
stereo 256 frames at 48 kHz; threshold -20 dB, ratio 4, attack 0.01 s,
release 0.1 s, make-up 3 dB, knee 6 dB, side-chain mix 0.75). Prints every
64th output sample, the last one, the envelope and the last gain.

  /usr/bin/python3 duck_reference.py
"""
import numpy as np
f=np.float32
rate=f(48000); c=f(2); frames=256; n=frames*2
thrdb,ratio,att,rel,mk,knee,mix=f(-20),f(4),f(0.01),f(0.1),f(3),f(6),f(0.75)
inp=np.array([0.5*np.sin(i*0.01) for i in range(n)],dtype=np.float32)
side=np.array([0.8 if i>=128 else 0.0 for i in range(n)],dtype=np.float32)
def one(t):
    p=t*rate*c
    return f(1)-f(np.power(f(0.01),f(1)/p)) if p>0 else f(1)
attack=one(att); release=one(rel)
makeup=f(np.power(f(10),mk*f(0.05))); thr=f(np.power(f(10),-thrdb*f(0.1)))
kneeLin=f(np.power(f(10),-knee*f(0.1))); m=(f(1)/ratio-f(1))*f(0.5)
kneeCoef=m*f(0.025)/(knee if knee>0 else f(1))
env=f(0); out=np.zeros(n,dtype=np.float32); g=f(0)
for i in range(n):
    x=(side[i]-inp[i])*mix+inp[i]
    p=x*x+f(1e-11)
    env=env+(p-env)*(attack if env<p else release)+f(1e-16)
    L=env*thr; g=makeup
    if L>=kneeLin:
        if L<f(1)/kneeLin:
            d=f(10)*f(np.log10(L))+knee; g=g*f(np.power(f(10),d*d*kneeCoef))
        else: g=g*f(np.power(L,m))
    out[i]=inp[i]*g
for i in range(0,n,64): print(i, repr(float(out[i])))
print(511, repr(float(out[511])), 'env', repr(float(env)), 'g', repr(float(g)))
