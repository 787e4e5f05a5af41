<ColorCorrection id="short">
    <SOPNode>
        <Slope>1.0 1.0</Slope>
        <Offset>0 0 0</Offset>
        <Power>1 1 1</Power>
    </SOPNode>
</ColorCorrection>
