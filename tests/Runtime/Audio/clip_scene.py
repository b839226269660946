"""The game description the sound checks from outside share: the sample's
camera with a listener at (0, 1, -10) looking along +z, and one object
"Speaker" with an AudioSource of the given fields and the sample's script
(which the check's own class replaces), playing the clip asset of a 16-bit
mono resource file of the data folder.
"""


def description(clip, resource, size, rate, seconds, source_fields, speaker_at=(0, 1, -9)):
    """The description of the clip named `clip`, whose resource `resource`
    holds `size` bytes of `seconds` of sound at `rate`."""
    asset = {"class": "AudioClip", "name": clip, "fields": {
        "m_LoadType": 0, "m_Channels": 1, "m_Frequency": rate, "m_BitsPerSample": 16, "m_Length": seconds,
        "m_PreloadAudioData": True, "m_Resource": {"m_Source": resource, "m_Offset": 0, "m_Size": size},
        "m_CompressionFormat": 0}}
    return {
        "name": "Sample", "company": "Orvex Samples", "product": "Sample",
        "graphicsAPIs": ["Vulkan", "Direct3D11", "Direct3D9"], "scripts": ["Spinner.cs"],
        "objects": [asset],
        "scenes": [{"name": "Main", "objects": [
            {"name": "Main Camera", "tag": "MainCamera", "components": [
                {"class": "Transform", "fields": {"m_LocalPosition": [0, 1, -10]}},
                {"class": "Camera", "fields": {}}, {"class": "AudioListener", "fields": {}}]},
            {"name": "Speaker", "components": [
                {"class": "Transform", "fields": {"m_LocalPosition": list(speaker_at)}},
                {"class": "AudioSource", "fields": source_fields},
                {"class": "MonoBehaviour", "script": "Sample.Spinner", "fields": {}}]}]}]}
