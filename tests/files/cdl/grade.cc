<?xml version="1.0" encoding="UTF-8"?>
<ColorCorrection id="shot_010">
    <SOPNode>
        <Description>warm, lifted</Description>
        <Slope>1.2 1.0 0.85</Slope>
        <Offset>-0.05 0.01 0.08</Offset>
        <Power>1.1 1.0 0.95</Power>
    </SOPNode>
    <SatNode>
        <Saturation>1.25</Saturation>
    </SatNode>
</ColorCorrection>
