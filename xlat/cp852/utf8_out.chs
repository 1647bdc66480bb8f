; IBMPC to UTF-8, made by tools/mkxlat from the C library's iconv.
; Codes 128 to 255, one line each; "?" where the set has no such character.
18
1
2
IBMPC
UTF-8
\xC3 \x87       ; 80
\xC3 \xBC       ; 81
\xC3 \xA9       ; 82
\xC3 \xA2       ; 83
\xC3 \xA4       ; 84
\xC5 \xAF       ; 85
\xC4 \x87       ; 86
\xC3 \xA7       ; 87
\xC5 \x82       ; 88
\xC3 \xAB       ; 89
\xC5 \x90       ; 8A
\xC5 \x91       ; 8B
\xC3 \xAE       ; 8C
\xC5 \xB9       ; 8D
\xC3 \x84       ; 8E
\xC4 \x86       ; 8F
\xC3 \x89       ; 90
\xC4 \xB9       ; 91
\xC4 \xBA       ; 92
\xC3 \xB4       ; 93
\xC3 \xB6       ; 94
\xC4 \xBD       ; 95
\xC4 \xBE       ; 96
\xC5 \x9A       ; 97
\xC5 \x9B       ; 98
\xC3 \x96       ; 99
\xC3 \x9C       ; 9A
\xC5 \xA4       ; 9B
\xC5 \xA5       ; 9C
\xC5 \x81       ; 9D
\xC3 \x97       ; 9E
\xC4 \x8D       ; 9F
\xC3 \xA1       ; A0
\xC3 \xAD       ; A1
\xC3 \xB3       ; A2
\xC3 \xBA       ; A3
\xC4 \x84       ; A4
\xC4 \x85       ; A5
\xC5 \xBD       ; A6
\xC5 \xBE       ; A7
\xC4 \x98       ; A8
\xC4 \x99       ; A9
\xC2 \xAC       ; AA
\xC5 \xBA       ; AB
\xC4 \x8C       ; AC
\xC5 \x9F       ; AD
\xC2 \xAB       ; AE
\xC2 \xBB       ; AF
\xE2 \x96 \x91  ; B0
\xE2 \x96 \x92  ; B1
\xE2 \x96 \x93  ; B2
\xE2 \x94 \x82  ; B3
\xE2 \x94 \xA4  ; B4
\xC3 \x81       ; B5
\xC3 \x82       ; B6
\xC4 \x9A       ; B7
\xC5 \x9E       ; B8
\xE2 \x95 \xA3  ; B9
\xE2 \x95 \x91  ; BA
\xE2 \x95 \x97  ; BB
\xE2 \x95 \x9D  ; BC
\xC5 \xBB       ; BD
\xC5 \xBC       ; BE
\xE2 \x94 \x90  ; BF
\xE2 \x94 \x94  ; C0
\xE2 \x94 \xB4  ; C1
\xE2 \x94 \xAC  ; C2
\xE2 \x94 \x9C  ; C3
\xE2 \x94 \x80  ; C4
\xE2 \x94 \xBC  ; C5
\xC4 \x82       ; C6
\xC4 \x83       ; C7
\xE2 \x95 \x9A  ; C8
\xE2 \x95 \x94  ; C9
\xE2 \x95 \xA9  ; CA
\xE2 \x95 \xA6  ; CB
\xE2 \x95 \xA0  ; CC
\xE2 \x95 \x90  ; CD
\xE2 \x95 \xAC  ; CE
\xC2 \xA4       ; CF
\xC4 \x91       ; D0
\xC4 \x90       ; D1
\xC4 \x8E       ; D2
\xC3 \x8B       ; D3
\xC4 \x8F       ; D4
\xC5 \x87       ; D5
\xC3 \x8D       ; D6
\xC3 \x8E       ; D7
\xC4 \x9B       ; D8
\xE2 \x94 \x98  ; D9
\xE2 \x94 \x8C  ; DA
\xE2 \x96 \x88  ; DB
\xE2 \x96 \x84  ; DC
\xC5 \xA2       ; DD
\xC5 \xAE       ; DE
\xE2 \x96 \x80  ; DF
\xC3 \x93       ; E0
\xC3 \x9F       ; E1
\xC3 \x94       ; E2
\xC5 \x83       ; E3
\xC5 \x84       ; E4
\xC5 \x88       ; E5
\xC5 \xA0       ; E6
\xC5 \xA1       ; E7
\xC5 \x94       ; E8
\xC3 \x9A       ; E9
\xC5 \x95       ; EA
\xC5 \xB0       ; EB
\xC3 \xBD       ; EC
\xC3 \x9D       ; ED
\xC5 \xA3       ; EE
\xC2 \xB4       ; EF
\xC2 \xAD       ; F0
\xCB \x9D       ; F1
\xCB \x9B       ; F2
\xCB \x87       ; F3
\xCB \x98       ; F4
\xC2 \xA7       ; F5
\xC3 \xB7       ; F6
\xC2 \xB8       ; F7
\xC2 \xB0       ; F8
\xC2 \xA8       ; F9
\xCB \x99       ; FA
\xC5 \xB1       ; FB
\xC5 \x98       ; FC
\xC5 \x99       ; FD
\xE2 \x96 \xA0  ; FE
\xC2 \xA0       ; FF
END
