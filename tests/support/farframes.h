#pragma once
// A model file whose animation keys stand at the two ends of the int range,
// more than INT_MAX frames apart. The root bone moves from x = -10 to 10 and
// turns from none to 1.5 about z; halfway, at frame 0, it stands at x = 0
// turned by 0.75.
inline const char* const KEYS_AT_THE_ENDS_OF_THE_INT_RANGE = R"(<model version="2">
  <skeleton><bone name="root"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix></bone></skeleton>
  <animation name="far" rate="10">
    <keyset target="root">
      <position><key frame="-2147483648" value="-10 0 0"/><key frame="2147483647" value="10 0 0"/></position>
      <rotation><key frame="-2147483648" value="1 0 0 0"/><key frame="2147483647" value="0.7316889 0 0 0.6816388"/></rotation>
    </keyset>
  </animation>
</model>)";
