<ColorCorrection id="nan">
    <SatNode>
        <Saturation>high</Saturation>
    </SatNode>
</ColorCorrection>
