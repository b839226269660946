"""The command-buffer check from outside: plays the sample with
CommandBufferCheck.CommandBufferScript on the cube and compares each
"name: value" line it prints with the value computed here from the command
record sizes (each command is a 4-byte number, then its record, then any
payload, the next number 4-byte aligned), and the errors it must log.
"""

import sys

import game_script

NUMBER = 4
RECORD = {"GetTemporaryRT": 52, "SetRenderTarget": 24, "SetRenderTargetMulti": 124, "ClearRenderTarget": 28,
          "Blit": 32, "SetGlobalFloat": 8, "SetGlobalVector": 20, "SetGlobalMatrix": 68, "SetGlobalTexture": 16,
          "SetGlobalArray": 8, "SetViewport": 16, "SetViewProjectionMatrices": 132, "SetGlobalDepthBias": 8,
          "SetShaderKeyword": 8, "DrawMesh": 80, "DrawRenderer": 12, "DrawProcedural": 88,
          "DrawMeshInstanced": 16, "DrawProceduralIndirect": 88, "DrawMeshInstancedIndirect": 24,
          "SetComputeValueParam": 12, "SetComputeTextureParam": 24, "SetComputeBufferParam": 16,
          "DispatchCompute": 28, "CopyCounterValue": 20, "CopyTexture": 68, "SetShadowSamplingMode": 16,
          "SetGlobalBuffer": 8, "IssuePluginEvent": 12}


def size(*commands):
    """Commands are names, or (name, payload bytes) for the variable ones;
    a plain "SetGlobalArray" carries the three floats of the script."""
    total = 0
    for command in commands:
        name, payload = command if isinstance(command, tuple) else (command, None)
        if payload is None:
            payload = 3 * 4 if name == "SetGlobalArray" else 0
        total = (total + 3) // 4 * 4 + NUMBER
        total = (total + 3) // 4 * 4 + RECORD[name] + payload
    return total


def after(*commands):
    return str(size(*commands))


SCRIPT = ["GetTemporaryRT", "SetRenderTarget", "ClearRenderTarget", "Blit", "Blit", "SetGlobalFloat",
          "SetGlobalVector", "SetGlobalMatrix", "SetGlobalTexture", "SetGlobalArray", "SetViewport",
          "SetViewProjectionMatrices", "SetViewProjectionMatrices", "SetGlobalDepthBias", "SetShaderKeyword",
          "SetShaderKeyword", "SetRenderTargetMulti", "SetRenderTargetMulti", "SetGlobalTexture"]

# RecordMore: each call and its payload; the compute values are unpadded.
MORE = ["DrawProceduralIndirect", "DrawMeshInstancedIndirect", ("SetComputeValueParam", 4),
        ("SetComputeValueParam", 4), ("SetComputeValueParam", 16), ("SetComputeValueParam", 12),
        ("SetComputeValueParam", 12), "SetComputeTextureParam", "SetComputeBufferParam", "DispatchCompute",
        "DispatchCompute", "CopyCounterValue", "CopyTexture", "CopyTexture", "CopyTexture", "CopyTexture",
        "SetShadowSamplingMode", "SetGlobalBuffer", "SetGlobalBuffer", ("SetGlobalArray", 2 * 16),
        ("SetGlobalArray", 2 * 64), ("SetGlobalArray", 3 * 4), ("SetGlobalArray", 2 * 16), ("SetGlobalArray", 0),
        "SetGlobalVector", "SetViewProjectionMatrices", "IssuePluginEvent"]

EXPECTED = {
    "new name": "Unnamed command buffer",
    "new size": "0",
    "temporary": after(*SCRIPT[:1]),
    "target": after(*SCRIPT[:2]),
    "clear": after(*SCRIPT[:3]),
    "blit": after(*SCRIPT[:4]),
    "blit texture": after(*SCRIPT[:5]),
    "float": after(*SCRIPT[:6]),
    "globals": after(*SCRIPT[:10]),
    "state": after(*SCRIPT[:16]),
    "release records nothing": after(*SCRIPT[:16]),
    "no colours": after(*SCRIPT[:16]),
    "one colour": after(*SCRIPT[:17]),
    "samples record nothing": after(*SCRIPT[:17]),
    # One colour target and a depth target: a switch of colour count 1.
    "colour and depth": after(*SCRIPT[:17], "SetRenderTargetMulti"),
    "block empty": "True",
    "block values": "0.5 1,2,3,4 0.25,0.5,0.75,1 6",
    "block other kinds": "0,0,0,0 0 1 True",
    "block cleared": "True 0",
    "block disposed": "NullReference: GetRef",
    "draws": str(size(*SCRIPT, "DrawMesh", "DrawRenderer", "DrawProcedural", "DrawMeshInstanced") - size(*SCRIPT)),
    "refused": "NullReference,ArgumentOutOfRange",
    "cleared": "0 Check",
    "more sizes": ",".join(str(size(*MORE[:n])) for n in range(1, len(MORE) + 1)),
    # Null argument buffers raise "GetRef"; a null counter source is recorded
    # (the command skips it when it runs).
    "more refused": "NullReference,ArgumentOutOfRange,ArgumentNull,NullReference,NullReference,NullReference,"
                    "Argument: kernelIndex is negative,NullReference: computeShader is null,NullReference,Argument,"
                    "ok,ArgumentOutOfRange,Argument,ArgumentNull,ArgumentNull,Argument " + after("CopyCounterValue"),
    "released": "NullReference: GetRef,NullReference: GetRef",
    "camera count": "3",
    "camera listed": "2 Unnamed command buffer",
    "camera removed": "1",
    "camera none": "0",
    "camera refused": "ArgumentOutOfRange,ArgumentOutOfRange 0",
    "light count": "2",
    "light listed": "1",
    "light refused": "ArgumentOutOfRange 0",
    "executed": "4,5,6",
}

LOGGED = [
    r"Invalid color buffer count for SetRenderTarget",
    r"null CommandBuffer passed to Light\.AddCommandBuffer",
    r"Invalid command buffer event 23 \(the events are 0 to 22\)",
    r"Invalid command buffer event 6 \(the events are 0 to 5\)",
]


def main():
    args = game_script.arguments("Command-buffer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Command buffer", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
