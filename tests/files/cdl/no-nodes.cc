<ColorCorrection id="empty">
    <Description>nothing to apply</Description>
</ColorCorrection>
